// The idle clean-up of the documents the viewer draws: every pdf.js drawing of a document is
// announced here, and a while after the last one ends the document's page objects, operator lists,
// fonts and the worker's parsed caches are freed (pdf.js's own document clean-up), and the web
// process is asked to give the freed memory back. pdf.js forbids that clean-up while a page of the
// document renders, so drawings wait while it runs, and it waits until none runs.

import { releaseShellMemory } from '../foundation/bridge';
import { IdleCleanup } from './idleCleanup';
import { isDocumentStopped, whileAlive, type PDFDocumentProxy } from './pdfjs';
import { onDocumentReleased } from './release';
import { timeLimit, withinLimit } from './timeLimits';

const schedulers = new WeakMap<PDFDocumentProxy, IdleCleanup>();

async function cleanDocument(pdf: PDFDocumentProxy): Promise<void> {
  if (isDocumentStopped(pdf)) return;
  // A worker that does not answer holds no drawing back: the limit ends the wait.
  await withinLimit(whileAlive(pdf, pdf.cleanup()), timeLimit('renderMs'), 'The document clean-up did not finish in time.');
  releaseShellMemory();
}

function schedulerOf(pdf: PDFDocumentProxy): IdleCleanup {
  let scheduler = schedulers.get(pdf);
  if (!scheduler) schedulers.set(pdf, (scheduler = new IdleCleanup(() => cleanDocument(pdf))));
  return scheduler;
}

/**
 * A pdf.js drawing of the document starts: waits while the document's clean-up runs. Answers the
 * function to call once the drawing's pdf.js task has settled (only its first call counts).
 */
export function enterDrawing(pdf: PDFDocumentProxy): Promise<() => void> {
  return schedulerOf(pdf).enter();
}

/** Ends a drawing once every one of its pdf.js tasks has settled. */
export function endAfter(end: () => void, tasks: Iterable<Promise<unknown> | null | undefined>): void {
  Promise.allSettled(Array.from(tasks).filter(Boolean)).then(end);
}

onDocumentReleased((pdf) => schedulers.get(pdf)?.stop());
