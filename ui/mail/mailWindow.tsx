// The main window's side of mail: opening the composer for the current document, a ZIP or a share
// link; sending a draft under the window's operation lock; the History and Contact dialogs and
// reopening a sent PDF from the history.

import { invoke, invokeBytes } from '../foundation/bridge';
import { afterPagesDecided, type MainWindowServices } from '../foundation/mainWindow';
import type { MailRequest } from '../foundation/toolScreen';
import { EmailComposer } from './EmailComposer';
import { MailDialog, type MailDialogMode } from './MailDialog';
import { MAIL_ATTACHMENT_LIMIT, type Draft, type SendOutcome } from './mailTypes';
import { showMailOutcome } from './MailToast';
import { currentTabAttachment, documentFileName } from './preparedDocument';
import { escapeHtml } from './sanitizeEmailHtml';

/** What a composer sends along: the file name, where its bytes come from, and its path. */
interface Attachment {
  fileName: string;
  bytes: () => Promise<Uint8Array | null>;
  path: string | null;
}

// At most one composer for a document tab and one for a ZIP or a share link.
const composers = new Map<'tab' | 'other', () => void>();

function closeAllComposers(): void {
  for (const close of Array.from(composers.values())) close();
}

/**
 * Sends a draft as the main window does: one operation at a time, the attachment within the sending
 * limit, then the outcome notice. A failure rejects with its text for the composer's notice.
 */
export async function sendDraft(window: MainWindowServices, draft: Draft, attachment: Attachment): Promise<void> {
  if (!window.lock.take()) throw new Error('Please wait for the current operation to finish.');
  try {
    const bytes = await attachment.bytes();
    if (bytes && bytes.length > MAIL_ATTACHMENT_LIMIT) throw new Error('This attachment exceeds the 20 MB sending limit.');
    const outcome = await invoke<SendOutcome>('send_pdf_email', { draft, filename: attachment.fileName, pdf: bytes, pdfPath: attachment.path });
    closeAllComposers();
    showMailOutcome(window, outcome === true || outcome === false ? outcome : null);
  } finally {
    window.lock.release();
  }
}

function showComposer(window: MainWindowServices, slot: 'tab' | 'other', attachment: Attachment, options: { link: boolean; initialBody: string }): void {
  composers.get(slot)?.();
  let closeDialog: (() => void) | null = null;
  const close = () => {
    closeDialog?.();
    if (composers.get(slot) === close) composers.delete(slot);
  };
  composers.set(slot, close);
  closeDialog = window.showDialog(() => (
    <EmailComposer fileName={attachment.fileName} link={options.link} initialBody={options.initialBody} send={(draft) => sendDraft(window, draft, attachment)} onClose={close} />
  ));
}

/** "Send Email" on the ribbon: the composer for the current document. */
export function openMailComposer(window: MainWindowServices): void {
  if (afterPagesDecided(window, () => openMailComposer(window))) return;
  const tab = window.activeTab();
  if (!tab || window.lock.held()) return;
  if (window.drafting()) {
    window.announce('Apply or cancel the annotation first.');
    return;
  }
  const attachment = { fileName: documentFileName(tab.name), bytes: () => currentTabAttachment(tab), path: tab.path ?? null };
  showComposer(window, 'tab', attachment, { link: false, initialBody: '' });
}

/** The body a share link starts with: the name, " : " and the link, marked when it needs a password. */
export function shareLinkBody(name: string, link: string, passwordProtected: boolean): string {
  const anchor = `<a href="${escapeHtml(link)}">${escapeHtml(link)}</a>`;
  return `${escapeHtml(name)} : ${anchor}${passwordProtected ? ' (มีรหัสผ่าน)' : ''}`;
}

/** A ZIP to attach or a share link to send, handed over by the ZIP tool or the share dialog. */
export function openMailRequest(window: MainWindowServices, request: MailRequest): void {
  if ('bytes' in request) {
    const bytes = request.bytes;
    showComposer(window, 'other', { fileName: request.name, bytes: async () => bytes, path: null }, { link: false, initialBody: '' });
  } else {
    showComposer(window, 'other', { fileName: request.name, bytes: async () => null, path: null }, { link: true, initialBody: shareLinkBody(request.name, request.link, request.protected) });
  }
}

/** Reads a PDF named in the history and opens it as a tab, closing the history first. */
export async function openFromHistory(window: MainWindowServices, path: string, closeHistory: () => void): Promise<void> {
  let bytes: Uint8Array;
  try {
    bytes = await invokeBytes('read_pdf_path', { path });
  } catch {
    throw new Error('The original PDF could not be opened. It may have moved or been deleted.');
  }
  closeHistory();
  await window.openPdfPaths([path], bytes);
}

/** "History" and "Contact" on the ribbon. */
export function openMailDialog(window: MainWindowServices, mode: MailDialogMode): void {
  let closeDialog: (() => void) | null = null;
  const close = () => closeDialog?.();
  closeDialog = window.showDialog(() => (
    <MailDialog mode={mode} onClose={close} openFromHistory={mode === 'history' ? (path) => openFromHistory(window, path, close) : undefined} />
  ));
}
