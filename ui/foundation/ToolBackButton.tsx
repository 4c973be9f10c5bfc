// The round "Back to Document" button of the tool screens.

import { createContext, useContext } from 'react';
import { ArrowLeft } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';

export interface ToolBackContextValue {
  back: () => void;
  enabled: boolean;
  busy: boolean;
}

export const ToolBackContext = createContext<ToolBackContextValue>({ back: () => {}, enabled: false, busy: false });

export function ToolBackButton() {
  const { tr } = useTranslation();
  const ctx = useContext(ToolBackContext);
  if (!ctx.enabled) return null;
  return tr(
    <button type="button" className="tool-back-button" title="Back to Document" aria-label="Back to Document" disabled={ctx.busy} onClick={ctx.back}>
      <ArrowLeft size={18} />
    </button>,
  );
}
