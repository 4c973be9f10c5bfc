// The header and footer that the export and image screens share: the back control, title and add
// button above; the file count, status, error, saved line and the run or Cancel button below.

import type { ReactNode } from 'react';
import { Loader2 } from 'lucide-react';
import { ToolBackButton } from '../../foundation/ToolBackButton';
import { useTranslation } from '../../i18n/LanguageProvider';

export interface ConverterHeaderProps {
  title: string;
  subtitle: string;
  /** The add button's class, icon and English label. */
  addClass: string;
  addIcon: ReactNode;
  addLabel: string;
  disabled: boolean;
  onAdd(): void;
}

export function ConverterHeader({ title, subtitle, addClass, addIcon, addLabel, disabled, onAdd }: ConverterHeaderProps) {
  const { tr } = useTranslation();
  return tr(
    <header className="export-header">
      <div className="tool-back-section">
        <ToolBackButton />
      </div>
      <div className="export-heading">
        <h2>{title}</h2>
        <p>{subtitle}</p>
      </div>
      <button type="button" className={addClass} disabled={disabled} onClick={onAdd}>
        {addIcon}
        {addLabel}
      </button>
    </header>,
  );
}

export interface ConverterFooterProps {
  count: number;
  /** The running status (empty: none), with a spinner when `spinning`. */
  status: string;
  spinning: boolean;
  /** The error line (empty: none). */
  error: string;
  /** The saved-result line, if any. */
  saved: ReactNode;
  /** While working the Cancel button stands in place of the run button. */
  working: boolean;
  cancelDisabled: boolean;
  onCancel(): void;
  /** The run button's English label. */
  runLabel: string;
  runDisabled: boolean;
  onRun(): void;
}

export function ConverterFooter(p: ConverterFooterProps) {
  const { t } = useTranslation();
  return (
    <footer className="export-footer">
      <span className="export-count">
        {p.count} {t('files')}
      </span>
      <span className="export-note">{t('Your original files are preserved.')}</span>
      {p.status && (
        <span className="export-status">
          {p.spinning && <Loader2 size={14} className="converter-loading" aria-hidden="true" />} {p.status}
        </span>
      )}
      {p.error && (
        <span className="export-error" role="alert">
          {p.error}
        </span>
      )}
      {p.saved}
      {p.working ? (
        <button type="button" className="export-cancel" disabled={p.cancelDisabled} onClick={p.onCancel}>
          {t('Cancel')}
        </button>
      ) : (
        <button type="button" className="export-run primary" disabled={p.runDisabled} onClick={p.onRun}>
          {t(p.runLabel)}
        </button>
      )}
    </footer>
  );
}
