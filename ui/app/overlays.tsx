// The window's toast and the file-drop overlay.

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

export function DropOverlay() {
  const { tr } = useTranslation();
  return tr(
    <div className="pdf-window-drop" aria-hidden="true">
      <div>
        <h2>Drop PDFs to open</h2>
        <p>Files open in new tabs. Your current work stays unchanged.</p>
      </div>
    </div>,
  );
}
