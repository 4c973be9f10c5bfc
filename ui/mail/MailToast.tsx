// Notices of the mail and share flows that carry their own buttons, shown beside the window's
// general notice: the outcome of a send (with "OK") and the share set-up notice (with a way to the
// Cloud Storage settings). One of each kind at a time.

import { X } from 'lucide-react';
import type { MainWindowServices } from '../foundation/mainWindow';
import { useTranslation } from '../i18n/LanguageProvider';
import type { SendOutcome } from './mailTypes';
import './mail.css';

const shown = new Map<string, () => void>();

/** Shows a notice of a kind, replacing the one of that kind that is shown. */
function showNotice(window: MainWindowServices, kind: string, render: (close: () => void) => JSX.Element): void {
  shown.get(kind)?.();
  let closeDialog: (() => void) | null = null;
  const close = () => {
    closeDialog?.();
    if (shown.get(kind) === close) shown.delete(kind);
  };
  shown.set(kind, close);
  closeDialog = window.showDialog(() => render(close));
}

/** Hides the notice of a kind, if one is shown. */
export function hideNotice(kind: 'mail' | 'share'): void {
  shown.get(kind)?.();
}

export function mailOutcomeText(outcome: SendOutcome): string {
  if (outcome === true) return 'Email sent and a copy saved to Sent.';
  if (outcome === false) return 'Email sent. The copy could not be saved to Sent.';
  return 'Email sent successfully.';
}

function MailOutcomeToast({ text, onClose }: { text: string; onClose: () => void }) {
  const { tr } = useTranslation();
  return tr(
    <div className="toast email-success-toast" role="status">
      <span className="toast-text">{text}</span>
      <button type="button" className="toast-action" onClick={onClose}>
        OK
      </button>
    </div>,
  );
}

function ShareSetupToast({ text, onOpen, onClose }: { text: string; onOpen: () => void; onClose: () => void }) {
  const { tr } = useTranslation();
  return tr(
    <div className="toast share-setup-toast" role="status">
      <span className="toast-text">{text}</span>
      <button type="button" className="toast-action" onClick={onOpen}>
        Open Cloud Storage
      </button>
      <button type="button" title="Dismiss notification" aria-label="Dismiss notification" onClick={onClose}>
        <X size={16} />
      </button>
    </div>,
  );
}

export function showMailOutcome(window: MainWindowServices, outcome: SendOutcome): void {
  showNotice(window, 'mail', (close) => <MailOutcomeToast text={mailOutcomeText(outcome)} onClose={close} />);
}

export function showShareSetupNotice(window: MainWindowServices, text: string): void {
  showNotice(window, 'share', (close) => (
    <ShareSetupToast
      text={text}
      onClose={close}
      onOpen={() => {
        close();
        window.openSettings('cloud');
      }}
    />
  ));
}
