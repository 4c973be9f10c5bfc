// Closing tabs and the application: `closeTabs` asks "Save changes?" for each tab with pending
// changes, `requestAppClose` answers the window's close request (always prevented) and File > Exit,
// and `quitApplication` ends the program.

import { useEffect, useRef, useState, type MutableRefObject } from 'react';
import { errorText, invoke, onCloseRequested } from '../foundation/bridge';
import { hasPendingChanges } from '../foundation/documentTypes';
import type { SaveAnswer } from '../foundation/dialogs';
import type { OperationLock } from '../foundation/operationLock';
import { removeStoredValue, STORAGE_KEYS } from '../foundation/storage';
import { useLatest } from './useLatest';
import type { SessionApi } from './useSession';
import type { TabsApi } from './useTabs';

interface SaveQuestion {
  name: string;
  resolve: (answer: SaveAnswer) => void;
}

export interface CloseMode {
  quit?: boolean;
  install?: boolean;
}

/** A dialog of another screen that the close routine answers before anything else. */
export interface PendingQuestion {
  pending: () => boolean;
  cancel: () => void;
}

export interface CloseDeps {
  tabs: TabsApi;
  lock: OperationLock;
  session: SessionApi;
  drafting: MutableRefObject<boolean>;
  toolHostBusy: () => boolean;
  saveDocument: (saveAs: boolean, tabId?: string) => Promise<string | undefined>;
  announce: (text: string) => void;
  /** The flatten question of saving. */
  flattenQuestion: PendingQuestion;
  /** Closes the editor's signature or date dialog; true when one was open. */
  closeEditorDialogs: () => boolean;
  /** The password prompt of opening. */
  passwordPrompt: PendingQuestion;
}

export function useCloseRoutine(deps: CloseDeps) {
  const { tabs, lock, session, drafting, toolHostBusy, saveDocument, announce, flattenQuestion, closeEditorDialogs, passwordPrompt } = deps;
  const { tabsRef, activeRef, setTabs, setActive } = tabs;
  const [saveQuestion, setSaveQuestion] = useState<SaveQuestion | null>(null);
  const [closeAllOpen, setCloseAllOpen] = useState(false);
  const closingRef = useRef(false);
  /** An update is running in Settings: the window is not closed meanwhile. */
  const updateRunningRef = useRef(false);

  const askSaveChanges = (name: string) => new Promise<SaveAnswer>((resolve) => setSaveQuestion({ name, resolve }));

  async function quitApplication(): Promise<void> {
    removeStoredValue(STORAGE_KEYS.session);
    session.sessionWritingRef.current = false;
    session.quittingRef.current = true;
    setCloseAllOpen(false);
    try {
      await invoke('quit_zarvo_pdf');
    } catch (error) {
      session.quittingRef.current = false;
      session.sessionWritingRef.current = true;
      // The stored session was removed above; write it back so that a failed quit loses nothing.
      session.writeSession();
      announce('Unable to close the application: ' + errorText(error));
    }
  }

  async function closeTabs(ids: string[], mode: CloseMode = {}): Promise<boolean> {
    if (drafting.current) {
      announce('Apply or cancel the annotation before closing.');
      return false;
    }
    if (closingRef.current || lock.held() || toolHostBusy()) return false;
    closingRef.current = true;
    setCloseAllOpen(false);
    try {
      const toClose = new Set(ids);
      for (const id of ids) {
        const tab = tabsRef.current.find((t) => t.id === id);
        if (!tab || !hasPendingChanges(tab)) continue;
        setActive(id);
        const answer = await askSaveChanges(tab.name);
        if (answer === 'cancel') return false;
        if (answer === 'save') {
          const savedId = await saveDocument(false, id);
          if (!savedId) return false;
          toClose.add(savedId);
        }
      }
      if (mode.install) {
        session.writeSession(true);
        session.sessionWritingRef.current = false;
        try {
          await invoke('install_app_update');
        } catch (error) {
          session.sessionWritingRef.current = true;
          throw error;
        }
        session.quittingRef.current = true;
        return true;
      }
      if (mode.quit) {
        await quitApplication();
        return true;
      }
      const wasActive = toClose.has(activeRef.current);
      setTabs((list) => list.filter((t) => !toClose.has(t.id)));
      if (wasActive) setActive(tabsRef.current[0]?.id ?? '');
      return true;
    } finally {
      closingRef.current = false;
    }
  }

  function requestAppClose(): void {
    if (flattenQuestion.pending()) {
      flattenQuestion.cancel();
      return;
    }
    if (updateRunningRef.current) {
      announce('Please wait for the update to finish.');
      return;
    }
    if (closeEditorDialogs()) return;
    if (passwordPrompt.pending()) {
      passwordPrompt.cancel();
      return;
    }
    if (drafting.current) {
      announce('Apply or cancel the annotation before closing.');
      return;
    }
    if (closingRef.current || lock.held() || toolHostBusy()) return;
    const all = tabsRef.current.map((t) => t.id);
    if (all.length > 1) setCloseAllOpen(true);
    else void closeTabs(all, { quit: true });
  }

  // The window's close request never closes it directly.
  const latestClose = useLatest(requestAppClose);
  useEffect(() => onCloseRequested(() => latestClose.current()), [latestClose]);

  /** The Save changes? question's answer. */
  const answerSaveQuestion = (answer: SaveAnswer) => {
    if (!saveQuestion) return;
    setSaveQuestion(null);
    saveQuestion.resolve(answer);
  };

  return {
    closeTabs,
    requestAppClose,
    closing: () => closingRef.current,
    updateRunningRef,
    saveQuestion,
    answerSaveQuestion,
    closeAllOpen,
    setCloseAllOpen,
  };
}
