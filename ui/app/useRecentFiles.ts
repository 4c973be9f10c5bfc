// The pinned and recent files of the window: built once at start, written after every change; a
// refused write is announced and the lists stay in memory.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../foundation/bridge';
import { clearRecent, readRecentFiles, removeRecent, togglePin, touchRecent, writeRecentFiles, type FileEntry, type RecentFiles } from '../foundation/recentFiles';

export function useRecentFiles(announce: (text: string) => void, windows: boolean) {
  const [recent, setRecent] = useState<RecentFiles>(() => readRecentFiles(undefined, windows));
  const recentRef = useRef(recent);

  const update = useCallback(
    (change: (files: RecentFiles) => RecentFiles) => {
      const next = change(recentRef.current);
      recentRef.current = next;
      setRecent(next);
      try {
        writeRecentFiles(next);
      } catch (error) {
        announce(errorText(error));
      }
    },
    [announce],
  );
  useEffect(() => {
    try {
      writeRecentFiles(recentRef.current);
    } catch (error) {
      announce(errorText(error));
    }
  }, [announce]);

  return {
    recent,
    touch: (entry: FileEntry) => update((f) => touchRecent(f, entry, windows)),
    togglePin: (path: string) => update((f) => togglePin(f, path, windows)),
    remove: (path: string) => update((f) => removeRecent(f, path, windows)),
    clear: () => update(clearRecent),
  };
}
