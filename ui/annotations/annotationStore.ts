// Reading the page's markup from a tab's bytes, and the backdrop the viewer draws pages from: the
// document without the program's own annotations, which the editor overlay draws itself.
// Every cache is keyed weakly by the byte buffer it belongs to; buffers are never changed once
// handed here, so an entry stays valid as long as its buffer lives.

import { PDFDocument } from 'pdf-lib';
import { documentHasAppAnnotations, dropDetachedObjects, readRecords, removeAppAnnotations } from './pdfFormat';
import type { AnnotationRecord } from './model';
import { documentParameters, pdfjs, type PDFDocumentProxy } from '../viewer/pdfjs';
import { onBytesReleased } from '../viewer/release';

const parsed = new WeakMap<Uint8Array, Promise<PDFDocument>>();
const backdrops = new WeakMap<Uint8Array, Promise<PDFDocumentProxy>>();
const appTests = new WeakMap<Uint8Array, Promise<boolean>>();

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

/** The parsed document of a byte buffer, for reading only. */
export function parsedDocument(bytes: Uint8Array): Promise<PDFDocument> {
  return remembered(parsed, bytes, () => PDFDocument.load(bytes.slice(), { updateMetadata: false, ignoreEncryption: true }));
}

/** The records of a page (1-based), in Annots order. */
export async function readPageAnnotations(bytes: Uint8Array, page: number): Promise<AnnotationRecord[]> {
  return readRecords(await parsedDocument(bytes), page);
}

async function hasStamp(pdf: PDFDocumentProxy, page: number): Promise<boolean> {
  const proxy = await pdf.getPage(page);
  const annotations = await proxy.getAnnotations();
  return annotations.some((a: { subtype?: string }) => a.subtype === 'Stamp');
}

/** The records of a page; the file is parsed only when pdf.js lists a Stamp annotation there. */
export async function listPageAnnotations(pdf: PDFDocumentProxy, bytes: Uint8Array, page: number): Promise<AnnotationRecord[]> {
  if (!(await hasStamp(pdf, page))) return [];
  return readPageAnnotations(bytes, page);
}

/** Whether any page of the bytes holds an app annotation; memoised per buffer. */
export function hasAppAnnotations(bytes: Uint8Array): Promise<boolean> {
  return remembered(appTests, bytes, async () => documentHasAppAnnotations(await parsedDocument(bytes)));
}

/** The bytes without any app annotation (a copy when there is none). */
export async function withoutAppAnnotations(bytes: Uint8Array): Promise<Uint8Array> {
  const doc = await PDFDocument.load(bytes.slice(), { updateMetadata: false, ignoreEncryption: true });
  const removed = doc.getPages().flatMap((page) => removeAppAnnotations(doc, page));
  if (removed.length === 0) return bytes.slice();
  dropDetachedObjects(doc, removed);
  return doc.save();
}

/** A pdf.js document of the bytes without any app annotation; cached per buffer. */
export function stripAppAnnotations(bytes: Uint8Array): Promise<PDFDocumentProxy> {
  return remembered(backdrops, bytes, async () => pdfjs.getDocument(documentParameters(await withoutAppAnnotations(bytes))).promise);
}

/**
 * The document the viewer draws a page from: the backdrop when the page holds app annotations.
 * Our marks are written with pdf-lib, so a file pdf-lib cannot read holds none that we could
 * edit: pdf.js, which reads more damaged files, draws such a page from the tab's own document.
 */
export async function backdropForPage(pdf: PDFDocumentProxy, bytes: Uint8Array, page: number): Promise<PDFDocumentProxy> {
  const records = await listPageAnnotations(pdf, bytes, page).catch(() => [] as AnnotationRecord[]);
  return records.length > 0 ? stripAppAnnotations(bytes) : pdf;
}

/** Drops the backdrop and the parsed document of a buffer that is no longer used. */
export function releaseAnnotationCaches(bytes: Uint8Array): void {
  const backdrop = backdrops.get(bytes);
  backdrops.delete(bytes);
  parsed.delete(bytes);
  appTests.delete(bytes);
  backdrop?.then((doc) => doc.destroy()).catch(() => {});
}

// The main window reports byte buffers that no tab shows any more.
onBytesReleased(releaseAnnotationCaches);
