// The header of a tool screen: the way back to the document, the title with its line of
// explanation, and the screen's input action at the right.

import type { ReactNode } from 'react';
import { ToolBackButton } from '../../foundation/ToolBackButton';
import { useTranslation } from '../../i18n/LanguageProvider';

export interface ToolHeaderProps {
  title: string;
  subtitle: string;
  /** The file name shown under the title (not translated). */
  documentName?: string;
  children?: ReactNode;
}

export function ToolHeader({ title, subtitle, documentName, children }: ToolHeaderProps) {
  const { tr } = useTranslation();
  return (
    <header className="merge-header">
      <ToolBackButton />
      <div className="tool-title">
        {tr(
          <>
            <h1>{title}</h1>
            <p>{subtitle}</p>
          </>,
        )}
        {documentName !== undefined && (
          <span className="tool-source-name tool-document-name" data-no-translate translate="no" title={documentName}>
            {documentName}
          </span>
        )}
      </div>
      <div className="tool-header-actions">{tr(children)}</div>
    </header>
  );
}
