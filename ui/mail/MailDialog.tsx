// The "History" and "Contact" dialogs of the ribbon's Mail group: the contact and history panel in
// a modal dialog with its close buttons.

import { Contact as ContactIcon, History, X } from 'lucide-react';
import { Modal } from '../foundation/Modal';
import { useTranslation } from '../i18n/LanguageProvider';
import { ContactHistoryPanel } from './ContactHistoryPanel';
import './mail.css';

export type MailDialogMode = 'history' | 'contacts';

export interface MailDialogProps {
  mode: MailDialogMode;
  onClose: () => void;
  /** History only: reads a sent PDF and opens it; a rejection's text is shown in the panel. */
  openFromHistory?: (path: string) => Promise<void>;
}

export function MailDialog({ mode, onClose, openFromHistory }: MailDialogProps) {
  const { tr } = useTranslation();
  const title = mode === 'history' ? 'History' : 'Contact';
  return (
    <Modal label={title} className={mode === 'history' ? 'mail-history-dialog' : 'mail-contact-dialog'} onEscape={onClose}>
      {tr(
        <>
          <header className="mail-dialog-header">
            {mode === 'history' ? <History size={18} /> : <ContactIcon size={18} />}
            <h2>{title}</h2>
            <button type="button" className="icon-btn" title="Close dialog" aria-label="Close dialog" onClick={onClose}>
              <X size={17} />
            </button>
          </header>
          <ContactHistoryPanel mode={mode} openFromHistory={openFromHistory} />
          <div className="zarvo-dialog-actions">
            <button type="button" onClick={onClose}>
              Close
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}
