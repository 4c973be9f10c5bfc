// Repair of an open document whose page failed to render: a pdf-lib re-save replaces the tab's
// document in memory; the file is never touched.

import type { DocumentTab } from '../foundation/documentTypes';
import { loadPdfDocument, recoverPdf } from '../document/loading';
import { documentFailureText } from '../document/readFailure';
import type { PDFDocumentProxy } from '../document/pdfjs';

const tried = new WeakSet<PDFDocumentProxy>();
const running = new Set<string>();

export const REPAIR_DONE = 'PDF recovered automatically in memory. Please verify pages; use Save As for a copy.';
export const REPAIR_FAILED = 'PDF recovery failed. The original file is unchanged. ';

export interface RepairHost {
  /** The tab as it is now, or undefined when it is gone. */
  currentTab(id: string): DocumentTab | undefined;
  /** Applies a change to the tab list (the updater runs at once). */
  setTabs(update: (list: DocumentTab[]) => DocumentTab[]): void;
  announce(text: string): void;
  /** The tab's bytes with its edits written in. */
  withEdits(tab: DocumentTab): Promise<Uint8Array>;
}

/** Repairs a tab's document; automatic repair runs at most once per pdf.js document. */
export async function reconstructDocument(host: RepairHost, tabId: string, automatic: boolean): Promise<void> {
  let tab = host.currentTab(tabId);
  // Pages still being decided may bring the repaired copy themselves: the decision comes first, and
  // a page that failed in the document it replaced asks for nothing more.
  if (tab?.deciding) {
    const failed = tab.pdf;
    await tab.deciding;
    tab = host.currentTab(tabId);
    if (automatic && tab?.pdf !== failed) return;
  }
  if (!tab || running.has(tabId) || (automatic && tried.has(tab.pdf))) return;
  tried.add(tab.pdf);
  running.add(tabId);
  try {
    const before = { pdf: tab.pdf, bytes: tab.bytes, edits: tab.edits };
    const repaired = await recoverPdf(await host.withEdits(tab));
    const pdf = await loadPdfDocument(repaired);
    tried.add(pdf);
    await pdf.getPage(Math.min(tab.page, pdf.numPages));
    let placed = false;
    host.setTabs((list) =>
      list.map((t) => {
        if (t.id !== tabId || t.pdf !== before.pdf || t.bytes !== before.bytes || t.edits !== before.edits) return t;
        placed = true;
        return { ...t, bytes: repaired, pdf, edits: undefined, modified: true, page: Math.min(Math.max(1, t.page), pdf.numPages) };
      }),
    );
    if (!placed) {
      await pdf.destroy().catch(() => {});
      return;
    }
    host.announce(REPAIR_DONE);
  } catch (error) {
    console.error('PDF recovery failed', error);
    host.announce(REPAIR_FAILED + documentFailureText(error));
  } finally {
    running.delete(tabId);
  }
}
