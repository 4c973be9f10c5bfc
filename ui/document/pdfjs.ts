// pdf.js with its worker module, set up once for the whole page.
//
// The page runs under a content security policy that allows only its own scripts and workers and no
// eval, so pdf.js runs with eval off, its worker comes from the bundle's own asset, and the character
// maps and standard fonts it may ask for are the bundle's own assets too (their file names carry
// content hashes, so they are looked up by name here rather than fetched from a folder address).
// The fonts pdf.js adds to the page are faces the page can let go of (fontFaces.ts).

import * as pdfjs from 'pdfjs-dist';
import type { DocumentInitParameters } from 'pdfjs-dist/types/src/display/api';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { installCollectableFontFaces } from './fontFaces';
import { takeEarlyWorker } from './earlyWorker';
import { warmUp } from './workerWarmUp';
import { closeRequests, guardRequests, untilClosed } from './closing';

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
installCollectableFontFaces();

const cMapUrls = import.meta.glob('/node_modules/pdfjs-dist/cmaps/*.bcmap', { query: '?url', import: 'default', eager: true }) as Record<string, string>;
const fontUrls = import.meta.glob(['/node_modules/pdfjs-dist/standard_fonts/*.pfb', '/node_modules/pdfjs-dist/standard_fonts/*.ttf'], {
  query: '?url',
  import: 'default',
  eager: true,
}) as Record<string, string>;

function byFileName(urls: Record<string, string>, strip: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const [path, url] of Object.entries(urls)) {
    const name = path.slice(path.lastIndexOf('/') + 1);
    out.set(strip ? name.slice(0, name.length - strip.length) : name, url);
  }
  return out;
}

const cMaps = byFileName(cMapUrls, '.bcmap');
const standardFonts = byFileName(fontUrls, '');

async function fetchBytes(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

/** Packed character maps from the bundle's assets, by CMap name. */
class AssetCMapReaderFactory {
  constructor(_options?: unknown) {}
  async fetch({ name }: { name: string }): Promise<{ cMapData: Uint8Array; isCompressed: boolean }> {
    const url = cMaps.get(name);
    if (!url) throw new Error(`Unable to load binary CMap ${name}`);
    return { cMapData: await fetchBytes(url), isCompressed: true };
  }
}

/** The standard font programs from the bundle's assets, by file name. */
class AssetStandardFontDataFactory {
  constructor(_options?: unknown) {}
  async fetch({ filename }: { filename: string }): Promise<Uint8Array> {
    const url = standardFonts.get(filename);
    if (!url) throw new Error(`Unable to load font data ${filename}`);
    return fetchBytes(url);
  }
}

// Workers. pdf.js parses every document in a web worker, one request at a time; a document that
// sends it into an endless loop or a giant allocation would stall every document on that worker.
// So each opened file gets a worker of its own, which the documents made from it later (edits,
// repairs, the backdrop without the program's marks) share; other documents (tool previews, blur
// captures) share one common worker. When a document's work goes past its time limit, its worker
// is ended (terminated) and every document on it fails at once instead of waiting for ever; other
// workers, and so other tabs, are not touched. A worker is ended for good once its last document
// is released.

type Worker_ = InstanceType<typeof pdfjs.PDFWorker>;

/** The error with which the work of a document whose worker was ended fails. */
export class WorkerEndedError extends Error {
  constructor() {
    super('The document stopped responding and was stopped; Retry loads it again.');
    this.name = 'DocumentStopped';
  }
}

export function isWorkerEndedError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'DocumentStopped';
}

class WorkerGroup {
  readonly docs = new Set<PDFDocumentProxy>();
  ended = false;

  constructor(
    readonly worker: Worker_,
    readonly common: boolean,
  ) {}

  end(): void {
    if (this.ended) return;
    this.ended = true;
    // Nothing more is asked of its documents, and what they still wait for fails now.
    for (const pdf of this.docs) closeRequests(pdf, new WorkerEndedError());
    this.worker.destroy();
    if (commonGroup === this) commonGroup = null;
  }

  /** A document of the group is gone: the worker ends with the last one (the common worker stays). */
  forget(pdf: PDFDocumentProxy, destroyed: Promise<unknown>): void {
    if (!this.docs.delete(pdf) || this.docs.size > 0 || this.common || this.ended) return;
    // Destroying a document waits for the worker's answer; a worker that never answers is ended anyway.
    const grace = new Promise((resolve) => setTimeout(resolve, 2000));
    Promise.race([destroyed.catch(() => {}), grace]).then(() => {
      if (this.docs.size === 0) this.end();
    });
  }
}

const groups = new WeakMap<PDFDocumentProxy, WorkerGroup>();
let commonGroup: WorkerGroup | null = null;
let spare: Worker_ | null = null;

// One worker is started ahead of the next opened file, so that opening does not wait for the
// worker's script to start: the first one by the page's first script (earlyWorker.ts), before the
// application has loaded (a file given at start-up then finds it starting or ready), and again a
// while after the spare was taken and has started (not at once, so as not to slow down the start
// and the first drawing of the document just opened). Files opened in a burst (several at once, a
// session) take workers one after another: then the next spare starts at once, while the file
// before it loads.
const SPARE_AFTER_TAKEN_MS = 1500;
let spareTimer: ReturnType<typeof setTimeout> | null = null;
let lastTaken = -Infinity;
/** When each worker has started, for workers whose start pdf.js does not wait for itself. */
const startedOf = new WeakMap<Worker_, Promise<void>>();

function prepareSpareLater(ms: number): void {
  if (typeof window === 'undefined' || typeof Worker === 'undefined') return;
  if (spareTimer !== null) clearTimeout(spareTimer);
  spareTimer = setTimeout(() => {
    spareTimer = null;
    if (!spare || spare.destroyed) {
      spare = new pdfjs.PDFWorker();
      warmUpLater(spare);
    }
  }, ms);
}

// A spare that has started is given a small page to parse first (workerWarmUp.ts), once no file
// has begun loading for a second; a spare taken before that is left as it is.
const WARM_UP_AFTER_MS = 1000;
let lastLoadingStart = -Infinity;

function warmUpLater(worker: Worker_): void {
  const attempt = () => {
    if (spare !== worker || worker.destroyed) return;
    const quiet = performance.now() - lastLoadingStart;
    if (quiet < WARM_UP_AFTER_MS) {
      setTimeout(attempt, WARM_UP_AFTER_MS - quiet);
      return;
    }
    void warmUp((bytes) => pdfjs.getDocument(documentParameters(bytes, worker)));
  };
  void workerStarted(worker).then(() => setTimeout(attempt, WARM_UP_AFTER_MS));
}

/** The worker the page's first script started, as a pdf.js worker that ends its thread when destroyed. */
function adoptEarlyWorker(): Worker_ | null {
  const early = takeEarlyWorker();
  if (!early) return null;
  const worker = new pdfjs.PDFWorker({ port: early.worker } as unknown as ConstructorParameters<typeof pdfjs.PDFWorker>[0]);
  const destroy = worker.destroy.bind(worker);
  worker.destroy = () => {
    destroy();
    early.worker.terminate();
  };
  startedOf.set(
    worker,
    early.started.then((ok) => {
      if (!ok) throw new Error('The PDF worker did not start.');
    }),
  );
  return worker;
}

function startWorker(): Worker_ {
  const taken = spare && !spare.destroyed ? spare : new pdfjs.PDFWorker();
  spare = null;
  const now = performance.now();
  if (now - lastTaken < SPARE_AFTER_TAKEN_MS) prepareSpareLater(0);
  else {
    if (spareTimer !== null) clearTimeout(spareTimer);
    spareTimer = null;
    void workerStarted(taken).then(() => {
      if (!spare && spareTimer === null) prepareSpareLater(SPARE_AFTER_TAKEN_MS);
    });
  }
  lastTaken = now;
  return taken;
}

/** Settles when the worker has started (or failed to). */
function workerStarted(worker: Worker_): Promise<void> {
  return (startedOf.get(worker) ?? worker.promise).catch(() => {});
}

spare = adoptEarlyWorker();
if (spare) warmUpLater(spare);
else prepareSpareLater(0);

/** Which worker a new document runs on: its own, the one of a document it is made from, or the common one. */
export type WorkerChoice = 'own' | 'common' | PDFDocumentProxy;

function groupFor(choice: WorkerChoice): WorkerGroup {
  if (choice === 'own') return new WorkerGroup(startWorker(), false);
  if (choice !== 'common') {
    const group = groups.get(choice);
    if (group && !group.ended) return group;
    return new WorkerGroup(startWorker(), false);
  }
  if (!commonGroup || commonGroup.ended) commonGroup = new WorkerGroup(startWorker(), true);
  return commonGroup;
}

export interface Loading {
  task: ReturnType<typeof pdfjs.getDocument>;
  /** The worker has started (its start-up is not the file's doing, so limits count from here). */
  workerReady: Promise<void>;
  /** Ties the loaded document to its worker. */
  adopt(pdf: PDFDocumentProxy): void;
  /** The loading failed: a worker that holds no document is ended. */
  failed(): void;
  /** The loading went past its limit: its worker is stuck and is ended with every document on it. */
  stop(): void;
}

/** Starts loading a copy of the bytes on the chosen worker. */
export function startLoading(bytes: Uint8Array, choice: WorkerChoice): Loading {
  lastLoadingStart = performance.now();
  const group = groupFor(choice);
  const task = pdfjs.getDocument(documentParameters(bytes, group.worker));
  return {
    task,
    workerReady: workerStarted(group.worker),
    adopt(pdf) {
      groups.set(pdf, group);
      group.docs.add(pdf);
      // A closed document refuses every request; none is left waiting on its worker.
      guardRequests(pdf);
      // Whoever destroys the document (release, repair, a cache), the group learns of it.
      const destroy = pdf.destroy.bind(pdf);
      pdf.destroy = () => {
        const done = group.ended ? Promise.resolve() : destroy();
        group.forget(pdf, done);
        return done;
      };
    },
    failed() {
      if (group.docs.size === 0 && !group.common) group.end();
    },
    stop() {
      group.end();
    },
  };
}

/** Ends the worker of a document whose work went past its limit: every document on it fails at once. */
export function endDocumentWorker(pdf: PDFDocumentProxy): void {
  groups.get(pdf)?.end();
}

/** Whether the document's worker was ended; such a document is loaded again to be shown. */
export function isDocumentStopped(pdf: PDFDocumentProxy): boolean {
  return groups.get(pdf)?.ended ?? false;
}

const probing = new WeakSet<WorkerGroup>();

/**
 * After drawing work of the document was cancelled (its page left the view, its tab was hidden):
 * the worker handles the cancel only when it gets back to its messages. A small request sent after
 * the cancel tells: answered, the cancel was seen too; not answered within `ms`, the worker is stuck
 * in the cancelled work and is ended, so that it does not keep the machine busy.
 */
export function endIfUnresponsive(pdf: PDFDocumentProxy, ms: number): void {
  const group = groups.get(pdf);
  if (!group || group.ended || probing.has(group)) return;
  probing.add(group);
  const timer = setTimeout(() => group.end(), ms);
  pdf
    .getPageLabels()
    .catch(() => {})
    .finally(() => {
      clearTimeout(timer);
      probing.delete(group);
    });
}

/**
 * The promise's outcome, or WorkerEndedError as soon as the document's worker is ended (and the
 * closed error as soon as the document is destroyed).
 */
export function whileAlive<T>(pdf: PDFDocumentProxy, promise: Promise<T>): Promise<T> {
  return untilClosed(pdf, promise);
}

export const MAX_IMAGE_PIXELS = 200_000_000;

/** The parameters every document of the page is loaded with; pdf.js always gets its own copy of the bytes. */
export function documentParameters(bytes: Uint8Array, worker: Worker_): DocumentInitParameters {
  return {
    data: bytes.slice(),
    worker,
    isEvalSupported: false,
    useWorkerFetch: false,
    cMapPacked: true,
    CMapReaderFactory: AssetCMapReaderFactory as unknown as DocumentInitParameters['CMapReaderFactory'],
    StandardFontDataFactory: AssetStandardFontDataFactory as unknown as DocumentInitParameters['StandardFontDataFactory'],
    // Documents are shown, never edited through pdf.js: no scripting and no XFA layers.
    enableXfa: false,
    // An image declaring more pixels than this is left out of the page instead of being decoded
    // (a damaged file can declare a million pixels a side); 200 megapixels is a 600 dpi A2 scan.
    maxImageSize: MAX_IMAGE_PIXELS,
  };
}

export { pdfjs };
export type { PDFDocumentProxy, PDFPageProxy, PageViewport, RenderTask } from 'pdfjs-dist';
