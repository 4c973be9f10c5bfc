// The Home page's file search text and the "All Pinned Files" / "All Recent Files" dialog, which
// the Home page and the File menu both open.

import { useSyncExternalStore } from 'react';

export type FilesDialogKind = 'pinned' | 'recent';

interface State {
  homeSearch: string;
  dialog: FilesDialogKind | null;
  dialogSearch: string;
}

let state: State = { homeSearch: '', dialog: null, dialogSearch: '' };
const listeners = new Set<() => void>();

function set(next: Partial<State>): void {
  state = { ...state, ...next };
  for (const l of Array.from(listeners)) l();
}

export function useFilesState(): State {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => state,
  );
}

export const setHomeSearch = (text: string) => set({ homeSearch: text });
/** Opens the files dialog; its search starts as the Home search text. */
export const openFilesDialog = (kind: FilesDialogKind) => set({ dialog: kind, dialogSearch: state.homeSearch });
export const closeFilesDialog = () => set({ dialog: null });
export const setDialogSearch = (text: string) => set({ dialogSearch: text });
