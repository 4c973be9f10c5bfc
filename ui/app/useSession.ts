// The window's start-up and its session: subscribe to handed-over paths before draining the launch
// queue, open the queue or else restore the stored session, then ask for a pending update; while
// running, write the open tabs 250 ms after the last change, until quitting begins.

import { useEffect, useRef, useState, type MutableRefObject } from 'react';
import { inShell, invoke } from '../foundation/bridge';
import type { DocumentTab } from '../foundation/documentTypes';
import { beginStartup, dropStartedReads, receiveHandedOverPaths } from './earlyStartup';
import { readSession, STORAGE_KEYS, tryWriteStoredValue, type SessionEntry, type StoredSessionEntry } from '../foundation/storage';

const SESSION_DELAY_MS = 250;

/** The application's phases (starting, running, quitting) and the session writing. */
export function useSession(tabs: DocumentTab[], tabsRef: MutableRefObject<DocumentTab[]>) {
  const [started, setStarted] = useState(false);
  const startedRef = useRef(false);
  const quittingRef = useRef(false);
  const sessionWritingRef = useRef(true);
  /** Start-up has finished: the session may be written from now on. */
  const markStarted = () => {
    startedRef.current = true;
    setStarted(true);
  };

  const sessionEntries = (rotationZero = false): SessionEntry[] =>
    tabsRef.current
      .filter((t) => t.path)
      .map((t) => ({ path: t.path!, page: t.page, zoom: t.zoom, mode: t.mode, rotation: rotationZero ? 0 : t.rotation, layout: t.layout }));
  /** Writes the open tabs now; with rotationZero every entry's rotation is 0 (before an update install). */
  const writeSession = (rotationZero = false) => void tryWriteStoredValue(STORAGE_KEYS.session, sessionEntries(rotationZero));

  useEffect(() => {
    if (!startedRef.current || quittingRef.current || !sessionWritingRef.current) return;
    const timer = setTimeout(() => {
      if (startedRef.current && !quittingRef.current && sessionWritingRef.current) writeSession();
    }, SESSION_DELAY_MS);
    return () => clearTimeout(timer);
  }, [tabs, started]); // eslint-disable-line react-hooks/exhaustive-deps

  return { started, markStarted, quittingRef, sessionWritingRef, writeSession };
}

export type SessionApi = ReturnType<typeof useSession>;

export interface StartupDeps {
  /** Always the current render's opening by path. */
  openPdfPaths: MutableRefObject<(paths: string[], entries?: StoredSessionEntry[]) => Promise<void>>;
  markStarted: () => void;
  /** An update waits to be installed: Settings opens at its maintenance section. */
  onPendingUpdate: MutableRefObject<() => void>;
}

/**
 * The start-up sequence, run once when the window is first shown; its first steps (subscribing,
 * draining the queue, reading the queued files) were begun by the page entry (earlyStartup.ts).
 * Its errors are only logged.
 */
export function useStartup({ openPdfPaths, markStarted, onPendingUpdate }: StartupDeps) {
  useEffect(() => {
    let gone = false;
    let off: (() => void) | null = null;
    (async () => {
      try {
        const early = beginStartup();
        if (early) {
          // Subscribed before the queue was drained, so that no path handed over in between is lost.
          off = await early.subscribed;
          if (gone) {
            off();
            return;
          }
          receiveHandedOverPaths((paths) => void openPdfPaths.current(paths));
          const pending = await early.pending;
          const session = readSession();
          if (gone) return;
          if (Array.isArray(pending) && pending.length > 0) {
            await openPdfPaths.current(pending as string[]);
          } else if (session.length > 0) {
            await openPdfPaths.current(
              session.map((e) => e.path),
              session,
            );
          }
        }
      } catch (error) {
        console.error(error);
      } finally {
        dropStartedReads();
      }
      if (gone) return;
      markStarted();
      if (inShell()) {
        invoke<boolean>('has_pending_app_update')
          .then((pendingUpdate) => {
            if (pendingUpdate === true && !gone) onPendingUpdate.current();
          })
          .catch(() => {});
      }
    })();
    return () => {
      gone = true;
      receiveHandedOverPaths(null);
      off?.();
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
}
