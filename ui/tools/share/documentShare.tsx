// "Create Share Link" on the ribbon: the share set-up check, the share-link dialog for the current
// document, and its upload under the window's operation lock.

import { invoke } from '../../foundation/bridge';
import type { DocumentTab } from '../../foundation/documentTypes';
import { afterPagesDecided, type MainWindowServices } from '../../foundation/mainWindow';
import { hideNotice, showShareSetupNotice } from '../../mail/MailToast';
import { documentFileName, preparedDocument } from '../../mail/preparedDocument';
import { PDF_SHARE_LIMIT } from './sharePassword';
import { ShareLinkDialog } from './ShareLinkDialog';

let openDialog: (() => void) | null = null;

/**
 * The document's upload: refused while another operation holds the window; the document as it
 * leaves the window (edits, view rotation, its open password again), at most 100 MB.
 */
export async function uploadDocumentShare(window: MainWindowServices, tab: DocumentTab, password: string): Promise<string> {
  if (!window.lock.take()) throw new Error('Please wait for the current operation to finish.');
  try {
    const bytes = await preparedDocument(tab, { flatten: false });
    if (bytes.length > PDF_SHARE_LIMIT) throw new Error('Share links support PDF files up to 100 MB.');
    return await invoke<string>('create_pdf_share', { name: documentFileName(tab.name), bytes, password });
  } finally {
    window.lock.release();
  }
}

/** Opens the share-link dialog for the current document once the saved server takes PDFs. */
export async function openDocumentShare(window: MainWindowServices, onMail: (request: { name: string; link: string; protected: boolean }) => void): Promise<void> {
  if (afterPagesDecided(window, () => openDocumentShare(window, onMail))) return;
  const tab = window.activeTab();
  if (!tab || window.lock.held()) return;
  if (window.drafting()) {
    window.announce('Apply or cancel the annotation first.');
    return;
  }
  let status: { url: string; pdf: boolean } | null;
  try {
    status = await invoke<{ url: string; pdf: boolean } | null>('pdf_share_status');
  } catch (reason) {
    window.announce(String(reason));
    return;
  }
  if (!status) {
    showShareSetupNotice(window, 'Set up Cloud Storage before creating a share link.');
    return;
  }
  if (!status.pdf) {
    showShareSetupNotice(window, 'Update the PHP script and test the connection in Cloud Storage.');
    return;
  }
  hideNotice('share');
  openDialog?.();
  const name = documentFileName(tab.name);
  let closeDialog: (() => void) | null = null;
  const close = () => {
    closeDialog?.();
    if (openDialog === close) openDialog = null;
  };
  openDialog = close;
  closeDialog = window.showDialog(() => (
    <ShareLinkDialog
      name={name}
      url={status!.url}
      upload={(password) => uploadDocumentShare(window, tab, password)}
      onClose={close}
      onMail={(link, passwordProtected) => {
        close();
        onMail({ name, link, protected: passwordProtected });
      }}
    />
  ));
}
