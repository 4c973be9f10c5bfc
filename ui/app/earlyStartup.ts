// The first steps of the window's start-up, begun by the page entry before the application renders,
// so that the files given at start are read while it renders: the subscription to handed-over
// paths first, then the drain of the launch queue; each queued PDF path gets its native reader
// probe and its read started at once. `useStartup` takes over from there: it receives the paths
// handed over meanwhile and opens the queue, and the opening takes each started read.

import { inShell, invoke, invokeBytes, listenGranted } from '../foundation/bridge';
import { isPdfName } from '../foundation/paths';
import { closeReaderHandle, openNativeReader } from '../viewer/native/readerSessions';
import type { ReaderHandle } from '../viewer/native/readerHandle';

/** A file whose probe and read were started ahead of its opening. */
export interface StartedRead {
  probe: Promise<ReaderHandle | null>;
  bytes: Promise<Uint8Array>;
}

export interface EarlyStartup {
  /** Settles once subscribed; its value ends the subscription. */
  subscribed: Promise<() => void>;
  /** The launch queue as `take_pending_pdf_paths` answered it (asked for after subscribing). */
  pending: Promise<unknown>;
}

let begun: EarlyStartup | null = null;
let receiver: ((paths: string[]) => void) | null = null;
const handedOver: string[][] = [];
const reads = new Map<string, StartedRead>();

/** Subscribes, then drains the queue and starts the reads of its files; once per page, in the shell only. */
export function beginStartup(): EarlyStartup | null {
  if (!inShell()) return null;
  if (begun) return begun;
  const subscribed = listenGranted<string[]>('zarvo-pdf-open-files', (paths) => {
    if (!Array.isArray(paths)) return;
    if (receiver) receiver(paths);
    else handedOver.push(paths);
  });
  const pending = subscribed.then(() => invoke<unknown>('take_pending_pdf_paths'));
  pending
    .then((paths) => {
      if (!Array.isArray(paths)) return;
      for (const path of paths) {
        if (typeof path !== 'string' || !isPdfName(path) || reads.has(path)) continue;
        // The probe starts beside the read, as for every opening by path.
        const probe = openNativeReader(path).catch(() => null);
        const bytes = invokeBytes('read_pdf_path', { path });
        bytes.catch(() => {});
        reads.set(path, { probe, bytes });
      }
    })
    .catch(() => {});
  begun = { subscribed, pending };
  return begun;
}

/** Hands the paths of later starts to `open` from now on, those that came meanwhile first; null stops. */
export function receiveHandedOverPaths(open: ((paths: string[]) => void) | null): void {
  receiver = open;
  if (!open) return;
  for (const paths of handedOver.splice(0)) open(paths);
}

/** The started read of a path, once; undefined when none was started. */
export function takeStartedRead(path: string): StartedRead | undefined {
  const read = reads.get(path);
  reads.delete(path);
  return read;
}

/** Drops the reads no opening took, closing their probes' sessions. */
export function dropStartedReads(): void {
  for (const read of reads.values()) {
    void read.probe.then((handle) => {
      if (handle) closeReaderHandle(handle);
    });
  }
  reads.clear();
}
