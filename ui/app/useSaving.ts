// Save and Save As of a tab, with the flatten question, under the operation lock.

import type { MutableRefObject } from 'react';
import type { FileEntry } from '../foundation/recentFiles';
import type { OperationLock } from '../foundation/operationLock';
import { useFlattenQuestion } from '../annotations/saving/FlattenQuestion';
import { saveDocument as runSave } from '../annotations/saving/saveDocument';
import { releaseDocument } from '../document/release';
import { failureText } from './useDocumentChanges';
import type { TabsApi } from './useTabs';

export interface SavingDeps {
  tabs: TabsApi;
  windows: boolean;
  lock: OperationLock;
  drafting: MutableRefObject<boolean>;
  clearSelection: () => void;
  touchRecent: (entry: FileEntry) => void;
  announce: (text: string) => void;
}

export function useSaving({ tabs, windows, lock, drafting, clearSelection, touchRecent, announce }: SavingDeps) {
  const flattenQuestion = useFlattenQuestion();

  /**
   * Saves the active tab (or the tab given); answers the saved tab's id, or nothing when not saved.
   * A tab whose pages are being decided is saved once they are.
   */
  function saveDocument(saveAs = false, tabId?: string): Promise<string | undefined> {
    const id = tabId ?? tabs.activeRef.current;
    if (tabs.tabsRef.current.some((t) => t.id === id && t.deciding)) return tabs.decidedTab(id).then(() => save(saveAs, tabId));
    return save(saveAs, tabId);
  }

  function save(saveAs: boolean, tabId?: string): Promise<string | undefined> {
    return runSave(
      {
        windows,
        drafting: () => drafting.current,
        tabs: () => tabs.tabsRef.current,
        activeId: () => tabs.activeRef.current,
        setTabs: tabs.setTabs,
        setActive: tabs.setActive,
        take: lock.take,
        release: lock.release,
        askFlatten: flattenQuestion.ask,
        clearSelection,
        releaseDocument,
        touchRecent,
        announce,
        failureText,
      },
      saveAs,
      tabId,
    );
  }

  return { saveDocument, flattenQuestion };
}
