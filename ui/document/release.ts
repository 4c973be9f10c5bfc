// Release of what the workspace no longer shows: documents, byte buffers and edit maps of closed or
// replaced tabs. Caches of other screens register here to drop their entries.

import type { PDFDocumentProxy } from './pdfjs';
import { releaseShellMemory } from '../foundation/bridge';
import { endParseWorkerWhenIdle } from './parsing/runner';

// How long the parse worker stays after documents were released and its last task ended: long
// enough for the edits and saves that follow one another, short enough to give memory back soon.
export const PARSE_WORKER_IDLE_MS = 5000;

type Hook<T> = (value: T) => void;

const documentHooks = new Set<Hook<PDFDocumentProxy>>();
const bytesHooks = new Set<Hook<Uint8Array>>();
const editsHooks = new Set<Hook<object>>();

function add<T>(set: Set<Hook<T>>, hook: Hook<T>): () => void {
  set.add(hook);
  return () => set.delete(hook);
}

function run<T>(set: Set<Hook<T>>, value: T): void {
  for (const hook of Array.from(set)) {
    try {
      hook(value);
    } catch (error) {
      console.error(error);
    }
  }
}

/** Called before a pdf.js document that no tab shows any more is destroyed. */
export function onDocumentReleased(hook: Hook<PDFDocumentProxy>): () => void {
  return add(documentHooks, hook);
}
/** Called when a tab's byte buffer is no longer any tab's current bytes. */
export function onBytesReleased(hook: Hook<Uint8Array>): () => void {
  return add(bytesHooks, hook);
}
/** Called when an edit map is no longer held by any tab. */
export function onEditsReleased(hook: Hook<object>): () => void {
  return add(editsHooks, hook);
}

export function releaseDocument(pdf: PDFDocumentProxy): void {
  run(documentHooks, pdf);
  pdf.destroy().catch(() => {});
  // The parse worker's heap still holds what it read of the document: it is ended when idle, and
  // the web process asked again to give back what the worker held.
  endParseWorkerWhenIdle(PARSE_WORKER_IDLE_MS, releaseShellMemory);
  // The web process gives the memory back once the document and its worker are gone.
  releaseShellMemory();
}
export function releaseBytes(bytes: Uint8Array): void {
  run(bytesHooks, bytes);
}
export function releaseEdits(edits: object): void {
  run(editsHooks, edits);
}

/** Releases every item of `before` that is not in `after`. */
export function releaseDropped<T>(before: Set<T>, after: Set<T>, release: (item: T) => void): void {
  for (const item of before) if (!after.has(item)) release(item);
}
