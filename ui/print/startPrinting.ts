// The main window's side of printing: open the print window, prepare the document's bytes and
// hand them over with the job id the back-end gave.

import { errorText, inShell, invoke } from '../foundation/bridge';
import type { DocumentTab } from '../foundation/documentTypes';
import { afterPagesDecided, type MainWindowServices } from '../foundation/mainWindow';
import { applyEdits } from '../annotations/applyEdits';
import { flattenAnnotations } from '../annotations/flatten';
import { applyViewRotation } from '../document/loading';
import { asReadFailure } from '../document/readFailure';
import { grantedPermissions, printPreparation } from './printPermissions';

export const DRAFTING_REFUSAL = 'Apply or cancel the annotation before printing.';
export const DESKTOP_ONLY = 'System printing is available in the desktop application.';

export interface PreparedPrintDocument {
  bytes: Uint8Array;
  lowResolution: boolean;
}

/**
 * The bytes to print for a tab, as its permission flags allow; throws the refusal's text, or the
 * damaged-file sentence when the document cannot be read for printing.
 */
export async function preparePrintDocument(tab: DocumentTab): Promise<PreparedPrintDocument> {
  try {
    const granted = await grantedPermissions(tab);
    const plan = printPreparation(granted, tab);
    if (plan.kind === 'refused') throw new Error(plan.error);
    if (plan.kind === 'original') return { bytes: tab.bytes, lowResolution: plan.lowResolution };
    const edited = await applyEdits(tab);
    const flat = await flattenAnnotations(edited);
    return { bytes: await applyViewRotation(flat, tab.rotation), lowResolution: false };
  } catch (error) {
    throw asReadFailure(error);
  }
}

/** File › Print, Ctrl+P and the document controls' print button. */
export function startPrinting(window: MainWindowServices): void {
  if (window.drafting()) {
    window.announce(DRAFTING_REFUSAL);
    return;
  }
  if (afterPagesDecided(window, () => startPrinting(window))) return;
  const tab = window.activeTab();
  if (!tab || !window.lock.take()) return;
  void (async () => {
    let jobId: string | null = null;
    try {
      if (!inShell()) throw new Error(DESKTOP_ONLY);
      jobId = await invoke<string>('open_print_preview', {
        name: tab.name,
        theme: window.themePreference(),
        language: window.language(),
        currentPage: tab.page,
      });
      const prepared = await preparePrintDocument(tab);
      const headers: Record<string, string> = { 'x-zarvo-print-job': jobId };
      if (prepared.lowResolution) headers['x-zarvo-print-max-dpi'] = '150';
      await invoke('set_print_document', prepared.bytes, { headers });
      window.announce('');
    } catch (reason) {
      const text = errorText(reason);
      if (jobId !== null) {
        await invoke('fail_print_document', { jobId, error: text }).catch(() => {});
      } else {
        window.announce(`Print failed: ${text}`);
      }
    } finally {
      window.lock.release();
    }
  })();
}
