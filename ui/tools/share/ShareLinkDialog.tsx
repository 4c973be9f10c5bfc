// The document's share-link dialog: a download password if wanted, the upload, and the finished
// link with Copy Link and Email Share Link.

import { useRef, useState } from 'react';
import { Link, X } from 'lucide-react';
import { errorText } from '../../foundation/bridge';
import { Modal } from '../../foundation/Modal';
import { useTranslation } from '../../i18n/LanguageProvider';
import { userText } from '../../i18n/userText';
import { sharePassword } from './sharePassword';
import './share.css';

export interface ShareLinkDialogProps {
  /** The document's name, shown. */
  name: string;
  /** The saved script address, shown. */
  url: string;
  upload: (password: string) => Promise<string>;
  onClose: () => void;
  onMail: (link: string, passwordProtected: boolean) => void;
}

export function ShareLinkDialog({ name, url, upload, onClose, onMail }: ShareLinkDialogProps) {
  const { tr } = useTranslation();
  const [required, setRequired] = useState(false);
  const [password, setPassword] = useState('');
  const [uploading, setUploading] = useState(false);
  const [status, setStatus] = useState('');
  const [link, setLink] = useState<{ link: string; protected: boolean } | null>(null);
  const running = useRef(false);

  const close = () => {
    if (!running.current) onClose();
  };
  const submit = async () => {
    if (running.current || link) return;
    const checked = sharePassword(required, password);
    if ('error' in checked) {
      setStatus(checked.error);
      return;
    }
    running.current = true;
    setUploading(true);
    setStatus('');
    try {
      const answer = await upload(checked.password);
      setLink({ link: answer, protected: required });
      setPassword('');
    } catch (reason) {
      setStatus(errorText(reason));
    } finally {
      running.current = false;
      setUploading(false);
    }
  };
  const copy = async () => {
    if (!link) return;
    try {
      await navigator.clipboard.writeText(link.link);
      setStatus('Share link copied.');
    } catch {
      setStatus('Select the link above to copy it.');
    }
  };

  return (
    <Modal label="Create Share Link" className="pdf-share-dialog" onEscape={close} initialFocus=".pdf-share-close" as="form" onSubmit={() => void submit()}>
      {tr(
        <>
          <header className="pdf-share-header">
            <Link size={18} />
            <h2>Create Share Link</h2>
            <button type="button" className="icon-btn pdf-share-close" title="Close share link" aria-label="Close share link" disabled={uploading} onClick={close}>
              <X size={17} />
            </button>
          </header>
          <p className="pdf-share-name">{userText(name, 'pdf-share-file')}</p>
          {link ? (
            <>
              <h3>Share link ready</h3>
              <input className="zip-share-url pdf-share-link" type="text" readOnly value={link.link} onFocus={(e) => e.currentTarget.select()} aria-label="Share link" />
              {status && (
                <p className="pdf-share-status" role="status">
                  {status}
                </p>
              )}
              <div className="zarvo-dialog-actions">
                <button type="button" onClick={close}>
                  Done
                </button>
                <button type="button" onClick={() => void copy()}>
                  Copy Link
                </button>
                <button type="button" className="primary" onClick={() => onMail(link.link, link.protected)}>
                  Email Share Link
                </button>
              </div>
            </>
          ) : (
            <>
              <p>Upload this PDF to your server. The link is valid for 7 days.</p>
              <p className="zip-share-url">{userText(url, 'pdf-share-server')}</p>
              <label className="zip-share-check">
                <input
                  type="checkbox"
                  checked={required}
                  disabled={uploading}
                  onChange={(e) => {
                    setRequired(e.target.checked);
                    setPassword('');
                  }}
                />
                Require a download password
              </label>
              {required && (
                <label>
                  Download password
                  <input type="password" required autoComplete="new-password" value={password} disabled={uploading} onChange={(e) => setPassword(e.target.value)} />
                </label>
              )}
              {status && (
                <p className="pdf-share-status" role="status">
                  {status}
                </p>
              )}
              <div className="zarvo-dialog-actions">
                <button type="button" disabled={uploading} onClick={close}>
                  Cancel
                </button>
                <button type="submit" className="primary" disabled={uploading}>
                  {uploading ? 'Uploading…' : 'Upload and Create Link'}
                </button>
              </div>
            </>
          )}
        </>,
      )}
    </Modal>
  );
}
