// Reading the page's markup from a tab's bytes, and the backdrop the viewer draws pages from: the
// document without the program's own annotations, which the editor overlay draws itself.
// Every cache is keyed weakly by the byte buffer it belongs to; buffers are never changed once
// handed here, so an entry stays valid as long as its buffer lives.

import type { AnnotationRecord } from '../document/records/model';
import { documentReading, forgetDocumentReading, markPdfLibMade, runParseTask } from '../document/parsing/runner';
import { isDocumentStopped, whileAlive, type PDFDocumentProxy } from '../document/pdfjs';
import { loadPdfDocument } from '../document/loading';
import { onBytesReleased } from '../document/release';

const backdrops = new WeakMap<Uint8Array, Promise<PDFDocumentProxy>>();
const madeBackdrops = new WeakMap<Uint8Array, PDFDocumentProxy>();

function remembered<T>(map: WeakMap<Uint8Array, Promise<T>>, bytes: Uint8Array, make: () => Promise<T>): Promise<T> {
  let hit = map.get(bytes);
  if (!hit) {
    hit = make();
    map.set(bytes, hit);
    hit.catch(() => {
      if (map.get(bytes) === hit) map.delete(bytes);
    });
  }
  return hit;
}

/**
 * The records of a page (1-based), in Annots order. The file is read once per byte buffer, in the
 * parse worker within its time limit.
 */
export async function readPageAnnotations(bytes: Uint8Array, page: number): Promise<AnnotationRecord[]> {
  return (await documentReading(bytes)).marks[page] ?? [];
}

async function hasStamp(pdf: PDFDocumentProxy, page: number): Promise<boolean> {
  const proxy = await whileAlive(pdf, pdf.getPage(page));
  const annotations = await whileAlive(pdf, proxy.getAnnotations());
  return annotations.some((a: { subtype?: string }) => a.subtype === 'Stamp');
}

/** The records of a page; the file is parsed only when pdf.js lists a Stamp annotation there. */
export async function listPageAnnotations(pdf: PDFDocumentProxy, bytes: Uint8Array, page: number): Promise<AnnotationRecord[]> {
  if (!(await hasStamp(pdf, page))) return [];
  return readPageAnnotations(bytes, page);
}

/** Whether any page of the bytes holds an app annotation; memoised per buffer. */
export async function hasAppAnnotations(bytes: Uint8Array): Promise<boolean> {
  return (await documentReading(bytes)).hasMarks;
}

/** The bytes without any app annotation (a copy when there is none); pdf-lib runs in the parse worker. */
export async function withoutAppAnnotations(bytes: Uint8Array): Promise<Uint8Array> {
  return markPdfLibMade(await runParseTask('strip', bytes));
}

/**
 * A pdf.js document of the bytes without any app annotation; cached per buffer. It runs on the
 * worker of the document it stands in for, so a file that stalls costs that file alone; a backdrop
 * whose worker was ended is made again.
 */
export function stripAppAnnotations(bytes: Uint8Array, like?: PDFDocumentProxy): Promise<PDFDocumentProxy> {
  const made = madeBackdrops.get(bytes);
  if (made && isDocumentStopped(made)) {
    backdrops.delete(bytes);
    madeBackdrops.delete(bytes);
  }
  return remembered(backdrops, bytes, async () => {
    const doc = await loadPdfDocument(await withoutAppAnnotations(bytes), like ?? 'common');
    madeBackdrops.set(bytes, doc);
    return doc;
  });
}

/**
 * The document the viewer draws a page from: the backdrop when the page holds app annotations.
 * Our marks are written with pdf-lib, so a file pdf-lib cannot read holds none that we could
 * edit: pdf.js, which reads more damaged files, draws such a page from the tab's own document.
 */
export async function backdropForPage(pdf: PDFDocumentProxy, bytes: Uint8Array, page: number): Promise<PDFDocumentProxy> {
  const records = await listPageAnnotations(pdf, bytes, page).catch(() => [] as AnnotationRecord[]);
  return records.length > 0 ? stripAppAnnotations(bytes, pdf) : pdf;
}

/** Drops the backdrop and the parsed document of a buffer that is no longer used. */
export function releaseAnnotationCaches(bytes: Uint8Array): void {
  const backdrop = backdrops.get(bytes);
  backdrops.delete(bytes);
  madeBackdrops.delete(bytes);
  forgetDocumentReading(bytes);
  backdrop?.then((doc) => doc.destroy()).catch(() => {});
}

// The main window reports byte buffers that no tab shows any more.
onBytesReleased(releaseAnnotationCaches);
