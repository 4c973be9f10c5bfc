// The Pages and View ribbon tabs' operations on the active document: extracting or deleting the
// current page, and rotating pages.

import type { DocumentTab } from '../foundation/documentTypes';
import type { OperationLock } from '../foundation/operationLock';
import { extractTabId } from '../foundation/paths';
import { applyEdits } from '../annotations/applyEdits';
import { loadPdfDocument } from '../document/loading';
import { deletePage, extractedName, extractPage, pageOperationFailure } from './pageOperations';
import type { PageScope } from './ribbon/pageScope';
import { rotatePages, type RotateDirection } from './ribbon/rotatePages';
import type { DocumentChangesApi } from './useDocumentChanges';
import type { TabsApi } from './useTabs';

export interface PageOperationDeps {
  tabs: TabsApi;
  lock: OperationLock;
  changes: DocumentChangesApi;
  announce: (text: string) => void;
  clearSelection: () => void;
}

export function usePageOperations({ tabs, lock, changes, announce, clearSelection }: PageOperationDeps) {
  const { setTabs, setActive, decidedCurrentTab, updateTab } = tabs;
  const { commitDocumentChange } = changes;

  // Each works on the pages as decided: an operation asked for while they are being decided waits.
  async function runPageOperation(kind: 'extract' | 'delete'): Promise<void> {
    const tab = await decidedCurrentTab();
    if (!tab || lock.busy()) return;
    if (kind === 'delete' && tab.pdf.numPages <= 1) {
      announce('Cannot delete the last page.');
      return;
    }
    clearSelection();
    lock.takeBusy();
    try {
      const bytes = await applyEdits(tab);
      const index = Math.min(tab.page - 1, tab.pdf.numPages - 1);
      if (kind === 'extract') {
        const out = await extractPage(bytes, index);
        const pdf = await loadPdfDocument(out);
        const id = extractTabId(tab.id);
        const extracted: DocumentTab = {
          ...tab,
          id,
          name: extractedName(tab.name, index + 1),
          path: undefined,
          pdf,
          bytes: out,
          edits: undefined,
          deciding: undefined,
          page: 1,
          rotation: 0,
          zoom: 1,
          mode: 'manual',
          undoStack: [],
          redoStack: [],
          modified: true,
        };
        setTabs((list) => [...list, extracted]);
        setActive(id);
        announce('Page extracted into a new document. Use Save As to save it.');
      } else {
        const out = await deletePage(bytes, index);
        await commitDocumentChange(tab, out.bytes, 'edit', Math.min(tab.page, out.pageCount));
        announce('Document changed in memory. Use Save As to save a copy.');
      }
    } catch (error) {
      announce(pageOperationFailure(kind, error));
    } finally {
      lock.releaseBusy();
    }
  }

  const onRotatePages = (direction: RotateDirection, scope: PageScope, rangeText: string) =>
    void decidedCurrentTab().then((tab) => rotatePages(
      {
        isBusy: lock.held,
        take: lock.take,
        release: lock.release,
        clearSelection,
        commit: (tab, bytes) => commitDocumentChange(tab, bytes, 'edit'),
        resetViewRotation: (id) => updateTab(id, { rotation: 0 }),
        announce,
      },
      tab,
      direction,
      scope,
      rangeText,
    ));

  return { runPageOperation, onRotatePages };
}
