// Changes of a tab's document with their undo history: `commitDocumentChange` replaces a tab's
// bytes (and edits), and Undo and Redo step through the history under the busy flag.

import { errorText } from '../foundation/bridge';
import type { DocumentTab } from '../foundation/documentTypes';
import { nextHistory, type ChangeKind } from '../foundation/history';
import type { OperationLock } from '../foundation/operationLock';
import { loadPdfDocument } from '../document/loading';
import { asReadFailure } from '../document/readFailure';
import { releaseDocument } from '../document/release';
import { clamp, type TabsApi } from './useTabs';

/**
 * A page error shown after a prefix reads "Error: " and its message (a parser's own text becomes the
 * damaged-file sentence); a back-end text stays as it came.
 */
export function failureText(reason: unknown): string {
  const failure = asReadFailure(reason);
  return failure instanceof Error ? `Error: ${failure.message}` : errorText(failure);
}

export interface DocumentChangeDeps {
  tabs: TabsApi;
  lock: OperationLock;
  announce: (text: string) => void;
  clearSelection: () => void;
}

export function useDocumentChanges({ tabs, lock, announce, clearSelection }: DocumentChangeDeps) {
  const { setTabs, currentTab } = tabs;

  /**
   * The tab gets the bytes (with a new pdf.js document unless they are its own), the edits given
   * (none clears them), modified, the page given or its own clamped to the document, and the undo
   * history step of the kind.
   */
  async function commitDocumentChange(tab: DocumentTab, bytes: Uint8Array, kind: ChangeKind, page?: number, edits?: DocumentTab['edits']): Promise<void> {
    const pdf = bytes === tab.bytes ? tab.pdf : await loadPdfDocument(bytes);
    let placed = false;
    setTabs((list) =>
      list.map((t) => {
        if (t.id !== tab.id) return t;
        placed = true;
        const stacks = nextHistory({ undoStack: t.undoStack, redoStack: t.redoStack }, { bytes: tab.bytes, edits: tab.edits }, kind);
        return { ...t, pdf, bytes, edits, modified: true, page: clamp(page ?? t.page, 1, pdf.numPages), ...stacks };
      }),
    );
    if (!placed && pdf !== tab.pdf) releaseDocument(pdf);
  }

  async function stepHistory(kind: 'undo' | 'redo'): Promise<void> {
    const tab = currentTab();
    if (!tab || lock.busy()) return;
    const stack = kind === 'undo' ? tab.undoStack : tab.redoStack;
    const entry = stack[stack.length - 1];
    if (!entry) return;
    clearSelection();
    lock.takeBusy();
    try {
      await commitDocumentChange(tab, entry.bytes, kind, undefined, entry.edits);
    } catch (error) {
      announce('Undo/Redo failed: ' + failureText(error));
    } finally {
      lock.releaseBusy();
    }
  }

  return { commitDocumentChange, stepHistory };
}

export type DocumentChangesApi = ReturnType<typeof useDocumentChanges>;
