// The ZIP tool of the tools screen: a list of PDF and image files packed into one ZIP archive in
// the page, then saved, handed to the mail composer, or uploaded as a share link.

import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type FormEvent } from 'react';
import { AlertTriangle, FileText, Image, Link, Mail, Plus, Save, Trash2, X } from 'lucide-react';
import { errorText, inShell, invoke } from '../../foundation/bridge';
import { onZipShareVerified } from '../../foundation/pageEvents';
import { ToolBackButton } from '../../foundation/ToolBackButton';
import type { ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import { useTranslation } from '../../i18n/LanguageProvider';
import { localeOf } from '../../i18n/language';
import { rawTitle, userText } from '../../i18n/userText';
import { MAIL_ATTACHMENT_LIMIT } from '../../mail/mailTypes';
import { copiedShareText, sharePassword } from '../share/sharePassword';
import { useFilePicker } from '../shared/useFilePicker';
import { buildZipArchive, formatMegabytes, ZIP_INPUT_PATTERN, ZIP_WARNING_THRESHOLD, type ZipItem } from './zipArchive';
import './zip.css';

interface ZipInputItem {
  path: string;
  name: string;
  size: number;
}

interface ShareLinkResult {
  name: string;
  link: string;
  protected: boolean;
}

const ZipFileTool = forwardRef<ToolScreenApi, ToolScreenProps>(function ZipFileTool(props, ref) {
  const { tr, t, language } = useTranslation();
  const locale = localeOf(language);
  const [items, setItems] = useState<ZipItem[]>([]);
  const [error, setError] = useState('');
  const [shareConfigured, setShareConfigured] = useState(false);
  const [shareUrl, setShareUrl] = useState('');
  const [passwordRequired, setPasswordRequired] = useState(false);
  const [password, setPassword] = useState('');
  const [result, setResult] = useState<ShareLinkResult | null>(null);
  const [working, setWorking] = useState(false);
  const itemsRef = useRef<ZipItem[]>([]);
  const nextId = useRef(0);
  const guard = useRef(false);
  const propsRef = useRef(props);
  propsRef.current = props;
  const busy = working || props.busy;

  // Whether a share server is saved: on start and after every verification in the settings.
  useEffect(() => {
    let live = true;
    const ask = () =>
      invoke<string | null>('zip_share_status').then(
        (url) => live && setShareConfigured(typeof url === 'string' && url !== ''),
        () => {},
      );
    if (inShell()) void ask();
    const off = onZipShareVerified(() => void ask());
    return () => {
      live = false;
      off();
    };
  }, []);

  /** Every change of the list drops the share panel, the ready link, the password and the error. */
  const changeList = (next: ZipItem[]) => {
    itemsRef.current = next;
    setItems(next);
    setShareUrl('');
    setResult(null);
    setPasswordRequired(false);
    setPassword('');
    setError('');
  };

  /** Runs one operation at a time; its failure's message becomes the error line. */
  const exclusive = async (operation: () => Promise<void>) => {
    if (guard.current) return;
    if (!propsRef.current.beginWork()) return;
    guard.current = true;
    setWorking(true);
    setError('');
    try {
      await operation();
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      guard.current = false;
      setWorking(false);
      propsRef.current.endWork();
    }
  };

  const addFiles = (list: File[]) => {
    if (guard.current || propsRef.current.busy) return;
    const accepted = list.filter((file) => ZIP_INPUT_PATTERN.test(file.name));
    // Adding nothing leaves the list, and with it the share panel and the ready link, as it was.
    if (accepted.length > 0) changeList([...itemsRef.current, ...accepted.map((file) => ({ id: nextId.current++, name: file.name, size: file.size, file }))]);
    if (accepted.length < list.length) setError('Choose PDF or image files.');
  };
  const addPaths = async (paths: string[]) => {
    const answer = await invoke<ZipInputItem[]>('zip_inputs', { paths });
    const entries = Array.isArray(answer) ? answer : [];
    const known = new Set(itemsRef.current.map((item) => item.path).filter((p): p is string => p !== undefined));
    const fresh: ZipItem[] = [];
    for (const entry of entries) {
      if (known.has(entry.path)) continue;
      known.add(entry.path);
      fresh.push({ id: nextId.current++, name: entry.name, size: entry.size, path: entry.path });
    }
    if (fresh.length > 0) changeList([...itemsRef.current, ...fresh]);
    if (entries.length < paths.length) setError('Some files could not be added. Choose PDF or image files.');
  };
  const filePicker = useFilePicker(addFiles, { accept: '.pdf,image/*', label: 'Add ZIP input files' });
  const pick = () => {
    if (guard.current || propsRef.current.busy) return;
    if (!inShell()) {
      filePicker.open();
      return;
    }
    void exclusive(async () => {
      const paths = await invoke<string[]>('pick_zip_inputs');
      if (Array.isArray(paths) && paths.length > 0) await addPaths(paths);
    });
  };
  const saveZip = () =>
    exclusive(async () => {
      const archive = await buildZipArchive(itemsRef.current);
      const saved = await invoke<string | null>('save_zip_as', { name: archive.name, bytes: archive.bytes });
      if (typeof saved === 'string' && saved !== '') propsRef.current.announce(`Saved: ${saved}`);
    });
  const mailZip = () =>
    exclusive(async () => {
      const archive = await buildZipArchive(itemsRef.current);
      if (archive.bytes.length > MAIL_ATTACHMENT_LIMIT) throw new Error('This ZIP exceeds the 20 MB sending limit. Email services also limit message size. Use Create Share Link.');
      propsRef.current.onMail({ name: archive.name, bytes: archive.bytes });
    });
  const openShare = () =>
    exclusive(async () => {
      const url = await invoke<string | null>('zip_share_status');
      if (typeof url !== 'string' || url === '') {
        propsRef.current.announce('Set up Cloud Storage in Settings before creating a share link.');
        return;
      }
      setShareConfigured(true);
      if (itemsRef.current.length === 0) throw new Error('Add files to get started.');
      setShareUrl(url);
      setResult(null);
    });
  const closeShare = () => {
    setShareUrl('');
    setPasswordRequired(false);
    setPassword('');
  };
  const upload = (e: FormEvent) => {
    e.preventDefault();
    const required = passwordRequired;
    const typed = password;
    void exclusive(async () => {
      const checked = sharePassword(required, typed);
      if ('error' in checked) throw new Error(checked.error);
      const archive = await buildZipArchive(itemsRef.current);
      const link = await invoke<string>('create_zip_share', { name: archive.name, bytes: archive.bytes, password: checked.password });
      setResult({ name: archive.name, link, protected: required });
      closeShare();
    });
  };
  const copyLink = async () => {
    if (!result) return;
    try {
      await navigator.clipboard.writeText(copiedShareText(result));
      propsRef.current.announce('Share link copied.');
    } catch {
      setError('Unable to copy the link. Select it above to copy it manually.');
    }
  };

  useImperativeHandle(ref, () => ({
    save: () => void saveZip(),
    pick,
    paths: (list: string[]) => void exclusive(() => addPaths(list)),
    files: addFiles,
  }));

  const total = items.reduce((sum, item) => sum + item.size, 0);
  return tr(
    <section className="zip-workspace" aria-label="ZipFile">
      <header className="tool-back-section zip-header">
        <ToolBackButton />
        <div>
          <h2>ZipFile</h2>
          <p>Pack PDF and image files into one ZIP.</p>
        </div>
        <button type="button" className="zip-add" disabled={busy} onClick={pick}>
          <Plus size={16} />
          Add Files
        </button>
        {filePicker.input}
      </header>
      <div className="tool-content zip-content">
        {items.length === 0 ? (
          <div className="zip-empty">Drop PDF or image files here, or click Add Files.</div>
        ) : (
          <ul className="zip-file-list">
            {items.map((item) => (
              <li key={item.id} className="zip-file-card">
                {/\.pdf$/i.test(item.name) ? <FileText size={22} /> : <Image size={22} />}
                <span className="zip-file-name" data-no-translate {...rawTitle(item.name)}>
                  {item.name}
                </span>
                <span className="zip-file-size" data-no-translate>
                  {formatMegabytes(item.size, locale)}
                </span>
                <button
                  type="button"
                  className="zip-remove"
                  aria-label={`${t('Remove')} ${item.name}`}
                  data-no-translate
                  disabled={busy}
                  onClick={() => changeList(itemsRef.current.filter((other) => other.id !== item.id))}
                >
                  <X size={15} />
                </button>
              </li>
            ))}
          </ul>
        )}
        {total > ZIP_WARNING_THRESHOLD && (
          <div className="zip-warning" role="note">
            <AlertTriangle size={18} />
            <div>
              <strong>Large email attachment</strong>
              <p>Email services often limit the total message size. If the ZIP is too large to attach, use Create Share Link.</p>
            </div>
          </div>
        )}
        {shareUrl && (
          <form className="zip-share-panel" noValidate onSubmit={upload}>
            <h3>Create Share Link</h3>
            <p>Upload this ZIP to your server. The link is valid for 7 days.</p>
            <p className="zip-share-url">{userText(shareUrl)}</p>
            <label className="zip-share-check">
              <input
                type="checkbox"
                checked={passwordRequired}
                disabled={busy}
                onChange={(e) => {
                  setPasswordRequired(e.target.checked);
                  setPassword('');
                }}
              />
              {' Require a download password'}
            </label>
            {passwordRequired && (
              <label className="zip-share-password">
                {'Download password '}
                <input type="password" required autoComplete="new-password" value={password} disabled={busy} onChange={(e) => setPassword(e.target.value)} />
              </label>
            )}
            <div className="zip-actions">
              <button type="button" disabled={busy} onClick={closeShare}>
                Cancel
              </button>
              <button type="submit" className="zip-primary" disabled={busy}>
                Upload and Create Link
              </button>
            </div>
          </form>
        )}
        {result && (
          <div className="zip-share-panel zip-share-ready">
            <h3>Share link ready</h3>
            <input className="zip-share-url" type="text" readOnly value={result.link} aria-label="Share link" onFocus={(e) => e.currentTarget.select()} />
            <div className="zip-actions">
              <button type="button" disabled={busy} onClick={() => void copyLink()}>
                <Link size={15} />
                Copy Link
              </button>
              <button type="button" disabled={busy} onClick={() => propsRef.current.onMail(result)}>
                <Mail size={15} />
                Email Share Link
              </button>
            </div>
          </div>
        )}
        {error && (
          <p className="merge-error zip-error" role="alert">
            {error}
          </p>
        )}
      </div>
      <footer className="merge-footer zip-footer">
        <span className="zip-summary">
          <span data-no-translate>{items.length}</span> {t('files')} · <span data-no-translate>{formatMegabytes(total, locale)}</span>
          {busy && <span className="zip-working">Working…</span>}
        </span>
        <div className="zip-actions">
          <button type="button" disabled={busy || items.length === 0} onClick={() => changeList([])}>
            <Trash2 size={15} />
            Clear List
          </button>
          <button type="button" disabled={busy || items.length === 0} onClick={() => void mailZip()}>
            <Mail size={15} />
            Send Email
          </button>
          <button type="button" className={shareConfigured ? undefined : 'zip-share-setup'} disabled={busy} onClick={() => void openShare()}>
            <Link size={15} />
            Create Share Link
          </button>
          <button type="button" className="zip-primary" disabled={busy || items.length === 0} onClick={() => void saveZip()}>
            <Save size={15} />
            Save ZIP
          </button>
        </div>
      </footer>
    </section>,
  );
});

export default ZipFileTool;
