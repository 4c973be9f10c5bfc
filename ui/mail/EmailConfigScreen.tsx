// The "Email Config" section of the settings dialog: the SMTP account, the optional Sent copy over
// IMAP, the connection tests, and below them the e-mail signatures.

import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorText, invoke } from '../foundation/bridge';
import { useTranslation } from '../i18n/LanguageProvider';
import { EmailSignatureEditor } from './EmailSignatureEditor';
import type { EmailConfig } from './mailTypes';
import './mail.css';

/** The form's starting values, used for every value the stored configuration leaves empty or zero. */
export const DEFAULT_EMAIL_CONFIG: EmailConfig = {
  host: '',
  port: 587,
  security: 'STARTTLS',
  username: '',
  from: '',
  senderName: '',
  password: '',
  imap: { enabled: false, host: '', port: 993, username: '', password: '', mailbox: 'ZarurOZI Sent' },
};

const text = (value: unknown, fallback: string) => (typeof value === 'string' && value !== '' ? value : fallback);
const port = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : fallback);

/** The form filled from a stored configuration: its values where set, else the defaults; passwords always empty. */
export function configForm(stored: Partial<EmailConfig> | null | undefined): EmailConfig {
  const d = DEFAULT_EMAIL_CONFIG;
  const s = stored ?? {};
  const imap: Partial<EmailConfig['imap']> = s.imap ?? {};
  return {
    host: text(s.host, d.host),
    port: port(s.port, d.port),
    security: s.security === 'TLS' || s.security === 'STARTTLS' ? s.security : d.security,
    username: text(s.username, d.username),
    from: text(s.from, d.from),
    senderName: text(s.senderName, d.senderName),
    password: '',
    imap: {
      enabled: imap.enabled === true,
      host: text(imap.host, d.imap.host),
      port: port(imap.port, d.imap.port),
      username: text(imap.username, d.imap.username),
      password: '',
      mailbox: text(imap.mailbox, d.imap.mailbox),
    },
  };
}

/** A port field's number: empty for 0 or nothing. */
const portText = (n: number) => (n > 0 ? String(n) : '');
const portValue = (s: string) => {
  const n = Number(s);
  return s.trim() === '' || !Number.isFinite(n) ? 0 : Math.trunc(n);
};

interface Report {
  text: string;
  failure: boolean;
}

function ResultBox({ report, onClose }: { report: Report; onClose: () => void }) {
  const { tr } = useTranslation();
  const dialog = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const element = dialog.current;
    if (element && !element.open) {
      if (typeof element.showModal === 'function') element.showModal();
      else element.setAttribute('open', '');
    }
    element?.querySelector<HTMLButtonElement>('button')?.focus();
  }, []);
  return tr(
    <dialog
      ref={dialog}
      className="mail-result-dialog"
      aria-label="Email Config"
      onCancel={(e) => {
        e.preventDefault();
        onClose();
      }}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Escape') {
          e.preventDefault();
          onClose();
        }
      }}
    >
      <p role={report.failure ? 'alert' : 'status'}>{report.text}</p>
      <div className="zarvo-dialog-actions">
        <button type="button" className="primary" onClick={onClose}>
          OK
        </button>
      </div>
    </dialog>,
  );
}

export function EmailConfigScreen() {
  const { tr } = useTranslation();
  const [config, setConfig] = useState<EmailConfig | null>(null);
  const [loadError, setLoadError] = useState('');
  const [unsaved, setUnsaved] = useState(false);
  const [working, setWorking] = useState(false);
  const [report, setReport] = useState<Report | null>(null);
  const workingRef = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    invoke<EmailConfig>('email_config').then(
      (stored) => mounted.current && setConfig(configForm(stored)),
      (reason) => {
        if (!mounted.current) return;
        setConfig(configForm(null));
        setLoadError(errorText(reason));
      },
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  const edit = (change: Partial<EmailConfig>) => {
    setConfig((c) => (c ? { ...c, ...change } : c));
    setUnsaved(true);
  };
  const editImap = (change: Partial<EmailConfig['imap']>) => {
    setConfig((c) => (c ? { ...c, imap: { ...c.imap, ...change } } : c));
    setUnsaved(true);
  };

  const run = async (action: () => Promise<string>) => {
    if (workingRef.current) return;
    workingRef.current = true;
    setWorking(true);
    try {
      const text = await action();
      if (mounted.current) setReport({ text, failure: false });
    } catch (reason) {
      if (mounted.current) setReport({ text: errorText(reason), failure: true });
    } finally {
      workingRef.current = false;
      if (mounted.current) setWorking(false);
    }
  };

  const save = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (!config || !e.currentTarget.checkValidity()) return;
    const sent = config;
    void run(async () => {
      await invoke('save_email_config', { config: sent });
      if (mounted.current) {
        setConfig((c) => (c ? { ...c, password: '', imap: { ...c.imap, password: '' } } : c));
        setUnsaved(false);
      }
      return 'Email settings saved.';
    });
  };
  const testSmtp = () =>
    void run(async () => {
      await invoke('test_email_connection');
      return 'SMTP connection verified.';
    });
  const testImap = () =>
    void run(async () => {
      await invoke('test_imap_connection');
      return 'IMAP connection and Sent folder verified.';
    });

  return (
    <>
      {tr(
        <div className="email-config">
          <h3>Email Config</h3>
          {config && (
            <form className="email-config-form" onSubmit={save}>
              <p>SMTP settings are stored securely on this computer.</p>
              <fieldset disabled={working}>
                <label>
                  SMTP host
                  <input type="text" required maxLength={253} value={config.host} onChange={(e) => edit({ host: e.target.value.trim() })} />
                </label>
                <label>
                  Port
                  <input type="number" required min={1} max={65535} value={portText(config.port)} onChange={(e) => edit({ port: portValue(e.target.value) })} />
                </label>
                <label>
                  Security
                  <select value={config.security} onChange={(e) => edit({ security: e.target.value as EmailConfig['security'] })}>
                    <option value="STARTTLS">STARTTLS</option>
                    <option value="TLS">TLS</option>
                  </select>
                </label>
                <label>
                  Username
                  <input type="text" autoComplete="off" value={config.username} onChange={(e) => edit({ username: e.target.value })} />
                </label>
                <label>
                  Sender name
                  <input type="text" maxLength={128} value={config.senderName} onChange={(e) => edit({ senderName: e.target.value })} />
                </label>
                <label>
                  Sender email
                  <input type="email" required value={config.from} onChange={(e) => edit({ from: e.target.value.trim() })} />
                </label>
                <label>
                  Password
                  <input type="password" autoComplete="new-password" value={config.password} onChange={(e) => edit({ password: e.target.value })} />
                </label>
                <p className="email-config-note">Leave the password blank to keep it for the same account.</p>
                <p>If sent emails are missing from your Sent folder, enable Save a Copy to Sent.</p>
                <label className="email-config-check">
                  <input type="checkbox" checked={config.imap.enabled} onChange={(e) => editImap({ enabled: e.target.checked })} />
                  Save a copy to Sent
                </label>
                {config.imap.enabled && (
                  <div className="email-config-imap">
                    <p>Enable this only if your mail provider does not already save copies. IMAP uses TLS and a password or app password.</p>
                    <label>
                      IMAP host
                      <input type="text" required maxLength={253} value={config.imap.host} onChange={(e) => editImap({ host: e.target.value.trim() })} />
                    </label>
                    <label>
                      IMAP port
                      <input type="number" required min={1} max={65535} value={portText(config.imap.port)} onChange={(e) => editImap({ port: portValue(e.target.value) })} />
                    </label>
                    <label>
                      IMAP username
                      <input type="text" required autoComplete="off" value={config.imap.username} onChange={(e) => editImap({ username: e.target.value })} />
                    </label>
                    <label>
                      IMAP password
                      <input type="password" autoComplete="new-password" value={config.imap.password} onChange={(e) => editImap({ password: e.target.value })} />
                    </label>
                    <p className="email-config-note">Leave the password blank to keep it for the same account.</p>
                    <label>
                      Sent folder
                      <input type="text" required value={config.imap.mailbox} onChange={(e) => editImap({ mailbox: e.target.value })} />
                    </label>
                  </div>
                )}
              </fieldset>
              <div className="mail-test-actions">
                <button type="button" disabled={working || unsaved || config.host === ''} onClick={testSmtp}>
                  TEST SMTP
                </button>
                {config.imap.enabled && (
                  <button type="button" disabled={working || unsaved || config.imap.host === ''} onClick={testImap}>
                    TEST IMAP
                  </button>
                )}
                <button type="submit" className="primary" disabled={working}>
                  Save Email Config
                </button>
              </div>
              <p className="email-config-note">Save changes before testing. The test does not send email.</p>
            </form>
          )}
          {loadError && (
            <p className="settings-error" role="alert">
              {loadError}
            </p>
          )}
        </div>,
      )}
      {report && <ResultBox report={report} onClose={() => setReport(null)} />}
      <EmailSignatureEditor />
    </>
  );
}
