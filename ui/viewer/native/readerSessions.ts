// Native reader sessions: opening (the probe when a file is opened by path, or a session checked
// against bytes in memory), at most one session attached to a pdf.js document, closing, and
// sessions shared by several components of one document. Every failure leaves the document to
// pdf.js without a message.

import { inShell, invoke } from '../../foundation/bridge';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { nativeBitmaps } from './bitmapCache';
import { FULL_CROP, keepsSession, prefetchSize, readOpenResult, type ReaderHandle } from './readerHandle';
import { renderNativePage } from './renderNativePage';

const attached = new WeakMap<PDFDocumentProxy, ReaderHandle>();

async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes as BufferSource);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function openSession(args: { path: string; expectedSha256?: string }): Promise<ReaderHandle | null> {
  const answer = await invoke('open_native_reader', args);
  const result = readOpenResult(answer);
  if (!result) {
    // An answer of an unexpected shape still names its session when it has a token.
    const token = answer && typeof answer === 'object' ? (answer as { token?: unknown }).token : undefined;
    if (typeof token === 'string' && token !== '') invoke('close_native_reader', { token }).catch(() => {});
    return null;
  }
  return { ...result, closed: false, disabled: false };
}

/**
 * Opens a session for a file. With the path alone (the probe of opening by path) the session is
 * kept only for a large file or a very large first page, and page 1 is fetched ahead. With bytes
 * (a document in memory that came from that path) the back-end checks the file against their
 * digest and only a PDFium session is kept. Outside the desktop shell, and on any failure, nothing.
 */
export async function openNativeReader(path: string, bytes?: Uint8Array): Promise<ReaderHandle | null> {
  if (!inShell()) return null;
  try {
    if (bytes === undefined) {
      const handle = await openSession({ path });
      if (!handle) return null;
      if (!keepsSession(handle)) {
        closeReaderHandle(handle);
        return null;
      }
      const size = prefetchSize(handle);
      if (size) {
        handle.prefetch = renderNativePage(handle, 1, size.width, size.height, [...FULL_CROP]).then(
          () => {},
          () => {},
        );
      }
      return handle;
    }
    const expectedSha256 = await sha256Hex(bytes);
    const handle = await openSession({ path, expectedSha256 });
    if (!handle) return null;
    if (handle.renderer !== 'pdfium') {
      closeReaderHandle(handle);
      return null;
    }
    return handle;
  } catch {
    return null;
  }
}

/** The session attached to a document, if any. */
export function attachedReader(pdf: PDFDocumentProxy): ReaderHandle | undefined {
  return attached.get(pdf);
}

/**
 * Attaches an open session whose page count is the document's; otherwise closes it. A session
 * attached before replaces nothing silently: it is closed. Answers whether it was attached.
 */
export function attachNativeReader(pdf: PDFDocumentProxy, handle: ReaderHandle): boolean {
  if (handle.closed || handle.pages !== pdf.numPages) {
    closeReaderHandle(handle);
    return false;
  }
  const previous = attached.get(pdf);
  attached.set(pdf, handle);
  if (previous && previous !== handle) closeReaderHandle(previous);
  return true;
}

/** Closes a session once: its images leave the cache and the back-end is told (failure ignored). */
export function closeReaderHandle(handle: ReaderHandle): void {
  if (handle.closed) return;
  handle.closed = true;
  nativeBitmaps.evictToken(handle.token);
  invoke('close_native_reader', { token: handle.token }).catch(() => {});
}

/** Detaches and closes the document's session, if any. */
export function releaseNativeReader(pdf: PDFDocumentProxy): void {
  const handle = attached.get(pdf);
  if (!handle) return;
  attached.delete(pdf);
  closeReaderHandle(handle);
}

interface SharedRecord {
  users: number;
  ready: Promise<void>;
  dispose: ReturnType<typeof setTimeout> | null;
  /** The session this record attached (it releases only that one). */
  handle: ReaderHandle | null;
}

const shared = new WeakMap<PDFDocumentProxy, SharedRecord>();

export interface SharedReader {
  ready: Promise<void>;
  release(): void;
}

/**
 * A session shared by the components that show one document. The first user opens it (checked
 * against the bytes); ready completes when it is attached or given up and never fails. The last
 * release drops it after a zero-delay check, so a component that renders again keeps the session.
 */
export function shareNativeReader(pdf: PDFDocumentProxy, path: string, bytes: Uint8Array): SharedReader {
  let record = shared.get(pdf);
  if (!record) {
    const rec: SharedRecord = { users: 0, ready: Promise.resolve(), dispose: null, handle: null };
    shared.set(pdf, rec);
    // A document that already has a session (its tab's) keeps it; nothing more is opened.
    const live = attached.get(pdf);
    if (!live || live.closed) {
      rec.ready = openNativeReader(path, bytes).then(
        (handle) => {
          if (!handle) return;
          if (shared.get(pdf) === rec && rec.users > 0 && attachNativeReader(pdf, handle)) rec.handle = handle;
          else closeReaderHandle(handle);
        },
        () => {},
      );
    }
    record = rec;
  }
  if (record.dispose !== null) {
    clearTimeout(record.dispose);
    record.dispose = null;
  }
  record.users++;
  const rec = record;
  let released = false;
  return {
    ready: rec.ready,
    release() {
      if (released) return;
      released = true;
      rec.users--;
      if (rec.users > 0 || rec.dispose !== null) return;
      rec.dispose = setTimeout(() => {
        rec.dispose = null;
        if (rec.users > 0 || shared.get(pdf) !== rec) return;
        shared.delete(pdf);
        if (rec.handle && attached.get(pdf) === rec.handle) releaseNativeReader(pdf);
        else if (rec.handle) closeReaderHandle(rec.handle);
      }, 0);
    },
  };
}
