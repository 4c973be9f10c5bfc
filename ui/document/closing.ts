// A pdf.js document refuses work once it is closed. pdf.js itself sends a request made after its
// destroy to a worker that no longer answers, and leaves the requests still waiting at the destroy
// waiting for ever; whoever waits for them (a drawing that holds a render slot above all) would
// wait for good. So every request of a document and of its pages goes through one guard, installed
// when the document is loaded: a request made after the close is refused at once and never reaches
// pdf.js, and a request still waiting when the document closes is rejected then.

import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from 'pdfjs-dist';

/** The error with which the requests of a closed document fail. */
export class DocumentClosedError extends Error {
  constructor() {
    super('The document was closed.');
    this.name = 'DocumentClosed';
  }
}

export function isDocumentClosedError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'DocumentClosed';
}

/** The document's methods that ask its worker and answer a promise. */
export const DOCUMENT_REQUESTS = [
  'getPageIndex',
  'getDestinations',
  'getDestination',
  'getPageLabels',
  'getPageLayout',
  'getPageMode',
  'getViewerPreferences',
  'getOpenAction',
  'getAttachments',
  'getJSActions',
  'getOutline',
  'getOptionalContentConfig',
  'getPermissions',
  'getMetadata',
  'getMarkInfo',
  'getData',
  'saveDocument',
  'getDownloadInfo',
  'cleanup',
  'getFieldObjects',
  'hasJSActions',
  'getCalculationOrderIds',
] as const;

/** A page's methods that ask the worker and answer a promise (drawing is guarded apart). */
export const PAGE_REQUESTS = ['getAnnotations', 'getJSActions', 'getXfa', 'getOperatorList', 'getTextContent', 'getStructTree'] as const;

/**
 * Waits that end early, with a reason, once it is given. A wait is held only while it is pending,
 * so a long-lived document that answers thousands of requests keeps none of their answers.
 */
export class Ending {
  /** The reason given; null until then. */
  reason: Error | null = null;
  private readonly waiting = new Set<(reason: Error) => void>();

  /** The promise's outcome, or a failure with the reason as soon as it is given (at once if it was). */
  until<T>(promise: Promise<T>): Promise<T> {
    if (this.reason) return Promise.reject(this.reason);
    return new Promise<T>((resolve, reject) => {
      this.waiting.add(reject);
      promise.then(
        (value) => {
          this.waiting.delete(reject);
          resolve(value);
        },
        (error) => {
          this.waiting.delete(reject);
          reject(error);
        },
      );
    });
  }

  /** Gives the reason: every pending wait fails with it, and so does every later one. */
  end(reason: Error): void {
    if (this.reason) return;
    this.reason = reason;
    const pending = Array.from(this.waiting);
    this.waiting.clear();
    for (const fail of pending) fail(reason);
  }
}

const guards = new WeakMap<object, Ending>();
const guardedPages = new WeakSet<object>();

type Methods = Record<string, (...args: unknown[]) => unknown>;

/** The request's answer, unless the document closes first; refused at once when it is closed. */
function guarded<T>(guard: Ending, request: () => Promise<T>): Promise<T> {
  if (guard.reason) return Promise.reject(guard.reason);
  let work: Promise<T>;
  try {
    work = request();
  } catch (error) {
    return Promise.reject(error);
  }
  return guard.until(work);
}

function wrapRequests(target: object, names: readonly string[], guard: Ending): void {
  const methods = target as Methods;
  for (const name of names) {
    const original = methods[name];
    if (typeof original !== 'function') continue;
    const bound = original.bind(target);
    methods[name] = (...args: unknown[]) => guarded(guard, () => Promise.resolve(bound(...args)));
  }
}

/** A drawing that was refused: its promise fails with the reason and cancelling does nothing. */
function refusedDrawing(reason: Error): RenderTask {
  const promise = Promise.reject(reason);
  promise.catch(() => {});
  return { promise, cancel() {}, onContinue: null, separateAnnots: false } as unknown as RenderTask;
}

/** A stream whose reads fail once the document is closed; made after the close, it fails at once. */
function guardedStream<T>(guard: Ending, open: () => ReadableStream<T>): ReadableStream<T> {
  let reader: ReadableStreamDefaultReader<T> | null = null;
  return new ReadableStream<T>({
    start(controller) {
      if (guard.reason) controller.error(guard.reason);
      else reader = open().getReader();
    },
    async pull(controller) {
      if (!reader) return;
      const { value, done } = await guard.until(reader.read());
      if (done) controller.close();
      else controller.enqueue(value);
    },
    cancel(reason) {
      return guard.reason ? undefined : reader?.cancel(reason);
    },
  });
}

function guardPage(page: PDFPageProxy, guard: Ending): PDFPageProxy {
  if (guardedPages.has(page)) return page;
  guardedPages.add(page);
  wrapRequests(page, PAGE_REQUESTS, guard);
  // The text as a stream (getTextContent reads it through this too): its reads end with the document.
  if (typeof page.streamTextContent === 'function') {
    const stream = page.streamTextContent.bind(page);
    page.streamTextContent = (params) => guardedStream(guard, () => stream(params)) as ReturnType<PDFPageProxy['streamTextContent']>;
  }
  const render = page.render.bind(page);
  page.render = (params) => {
    if (guard.reason) return refusedDrawing(guard.reason);
    const task = render(params);
    const settled = guard.until(task.promise);
    // A drawing that is only cancelled, never awaited, fails quietly as pdf.js's own does.
    settled.catch(() => {});
    Object.defineProperty(task, 'promise', { value: settled, configurable: true });
    return task;
  };
  return page;
}

/**
 * Puts the document's requests, and those of every page it hands out, behind the guard, and closes
 * the guard when the document is destroyed (before pdf.js starts taking it down).
 */
export function guardRequests(pdf: PDFDocumentProxy): void {
  if (guards.has(pdf)) return;
  const guard = new Ending();
  guards.set(pdf, guard);
  wrapRequests(pdf, DOCUMENT_REQUESTS, guard);
  const getPage = pdf.getPage.bind(pdf);
  pdf.getPage = (pageNumber: number) => guarded(guard, () => getPage(pageNumber).then((page) => guardPage(page, guard)));
  const destroy = pdf.destroy.bind(pdf);
  pdf.destroy = () => {
    guard.end(new DocumentClosedError());
    return destroy();
  };
}

/**
 * The promise's outcome, or the document's closing reason as soon as it closes (at once if it has):
 * for any wait that is worth nothing without the document.
 */
export function untilClosed<T>(pdf: PDFDocumentProxy, promise: Promise<T>): Promise<T> {
  return guards.get(pdf)?.until(promise) ?? promise;
}

/** Closes the document's requests with `reason` (its worker was ended, say): each fails at once. */
export function closeRequests(pdf: PDFDocumentProxy, reason: Error): void {
  guards.get(pdf)?.end(reason);
}
