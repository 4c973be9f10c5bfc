// "Pack ZIP" on the ribbon: the current document, as it leaves the window, as the single entry of a
// ZIP archive saved through the back-end's save dialog.

import { errorText, invoke } from '../../foundation/bridge';
import { afterPagesDecided, type MainWindowServices } from '../../foundation/mainWindow';
import { preparedDocument } from '../../mail/preparedDocument';
import { packStem, zipEntries } from './zipArchive';

export async function packDocumentZip(window: MainWindowServices): Promise<void> {
  if (afterPagesDecided(window, () => packDocumentZip(window))) return;
  const tab = window.activeTab();
  if (!tab || window.drafting() || !window.lock.take()) return;
  try {
    const stem = packStem(tab.name);
    const bytes = await zipEntries([{ name: `${stem}.pdf`, bytes: await preparedDocument(tab, { flatten: false }) }]);
    const saved = await invoke<string | null>('save_zip_as', { name: `${stem}.zip`, bytes });
    if (typeof saved === 'string' && saved !== '') window.announce(`Saved: ${saved}`);
  } catch (reason) {
    window.announce(`Unable to save ZIP: ${errorText(reason)}`);
  } finally {
    window.lock.release();
  }
}
