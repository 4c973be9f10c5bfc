// The window's notice (toast): one announced text at a time with a close button; a new
// announcement replaces it. While the tools host is shown it takes the tools' style.

import { X } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';

export function Toast({ text, onClose, toolStyle }: { text: string; onClose: () => void; toolStyle: boolean }) {
  const { tr } = useTranslation();
  if (!text) return null;
  return tr(
    <div className={`toast${toolStyle ? ' merge-toast' : ''}`} role="status">
      <span className="toast-text">{text}</span>
      <button type="button" title="Close" aria-label="Close" onClick={onClose}>
        <X size={16} />
      </button>
    </div>,
  );
}
