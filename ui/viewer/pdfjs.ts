// pdf.js with its worker module, set up once for the whole page. All documents share one worker,
// so that opening a document does not start and parse a new worker each time.

import * as pdfjs from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;

let worker: pdfjs.PDFWorker | null = null;

export function sharedWorker(): pdfjs.PDFWorker {
  if (!worker || worker.destroyed) worker = new pdfjs.PDFWorker();
  return worker;
}

export { pdfjs };
export type { PDFDocumentProxy } from 'pdfjs-dist';
