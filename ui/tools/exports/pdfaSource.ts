// The document the PDF/A conversion starts from: annotation appearances drawn into the pages
// (hidden ones dropped), then every selected page as a 300 dpi picture on a page of its size; and
// the checks of the converted file against the selection.

import {
  concatTransformationMatrix,
  drawObject,
  PDFArray,
  PDFContentStream,
  PDFDict,
  PDFDocument,
  PDFName,
  PDFNumber,
  PDFRef,
  PDFStream,
  popGraphicsState,
  pushGraphicsState,
  type PDFObject,
  type PDFPage,
} from 'pdf-lib';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { loadForChange, pageTreeRebuilt } from '../../document/loadForChange';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import { renderPageImage } from './renderPageImage';

const HIDDEN_FLAGS = 1 | 2 | 32;

function numbers(value: PDFObject | undefined, count: number): number[] | null {
  if (!(value instanceof PDFArray) || value.size() !== count) return null;
  const out: number[] = [];
  for (let i = 0; i < count; i++) {
    const n = value.get(i);
    if (!(n instanceof PDFNumber)) return null;
    out.push(n.asNumber());
  }
  return out;
}

/** The normal appearance of an annotation as a stream and its reference, or null. */
function normalAppearance(doc: PDFDocument, annot: PDFDict): { stream: PDFStream; ref: PDFRef | null } | null {
  const ap = annot.lookup(PDFName.of('AP'));
  if (!(ap instanceof PDFDict)) return null;
  let raw: PDFObject | undefined = ap.get(PDFName.of('N'));
  let resolved = raw instanceof PDFRef ? doc.context.lookup(raw) : raw;
  if (resolved instanceof PDFDict && !(resolved instanceof PDFStream)) {
    const states = resolved;
    const as = annot.lookup(PDFName.of('AS'));
    if (as instanceof PDFName) raw = states.get(as);
    else raw = states.values()[0];
    resolved = raw instanceof PDFRef ? doc.context.lookup(raw) : raw;
  }
  if (!(resolved instanceof PDFStream)) return null;
  return { stream: resolved, ref: raw instanceof PDFRef ? raw : null };
}

function uniqueName(resources: PDFDict): PDFName {
  for (;;) {
    const name = PDFName.of(`ExportAnnotation-${Math.floor(Math.random() * 1e9)}`);
    if (!resources.has(name)) return name;
  }
}

/** Draws each usable annotation appearance of the page into its content; true when the page changed. */
function flattenPage(doc: PDFDocument, page: PDFPage): boolean {
  const annots = page.node.lookup(PDFName.of('Annots'));
  if (!(annots instanceof PDFArray)) return false;
  const draws: ReturnType<typeof concatTransformationMatrix | typeof drawObject>[] = [];
  let changed = false;
  for (let i = annots.size() - 1; i >= 0; i--) {
    const annot = annots.lookup(i);
    if (!(annot instanceof PDFDict)) continue;
    const flags = annot.lookup(PDFName.of('F'));
    const f = flags instanceof PDFNumber ? flags.asNumber() : 0;
    if (f & HIDDEN_FLAGS) {
      annots.remove(i);
      changed = true;
      continue;
    }
    const rect = numbers(annot.lookup(PDFName.of('Rect')), 4);
    const appearance = rect && normalAppearance(doc, annot);
    if (!rect || !appearance) continue;
    const bbox = numbers(appearance.stream.dict.lookup(PDFName.of('BBox')), 4);
    if (!bbox) continue;
    const m = numbers(appearance.stream.dict.lookup(PDFName.of('Matrix')), 6) ?? [1, 0, 0, 1, 0, 0];
    const corners = [
      [bbox[0], bbox[1]],
      [bbox[2], bbox[1]],
      [bbox[0], bbox[3]],
      [bbox[2], bbox[3]],
    ].map(([x, y]) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]]);
    const minX = Math.min(...corners.map((c) => c[0]));
    const maxX = Math.max(...corners.map((c) => c[0]));
    const minY = Math.min(...corners.map((c) => c[1]));
    const maxY = Math.max(...corners.map((c) => c[1]));
    const boxW = maxX - minX;
    const boxH = maxY - minY;
    if (!(boxW > 0) || !(boxH > 0)) continue;
    const x1 = Math.min(rect[0], rect[2]);
    const y1 = Math.min(rect[1], rect[3]);
    const sx = (Math.max(rect[0], rect[2]) - x1) / boxW;
    const sy = (Math.max(rect[1], rect[3]) - y1) / boxH;
    const ref = appearance.ref ?? doc.context.register(appearance.stream);
    const { XObject } = page.node.normalizedEntries();
    const name = uniqueName(XObject);
    XObject.set(name, ref);
    // Drawn in the order the annotations stand, so later ones paint over earlier ones.
    draws.unshift(pushGraphicsState(), concatTransformationMatrix(sx, 0, 0, sy, x1 - minX * sx, y1 - minY * sy), drawObject(name), popGraphicsState());
    annots.remove(i);
    changed = true;
  }
  if (draws.length > 0) {
    const start = doc.context.register(PDFContentStream.of(doc.context.obj({}), [pushGraphicsState()]));
    const end = doc.context.register(PDFContentStream.of(doc.context.obj({}), [popGraphicsState(), ...draws]));
    if (!page.node.wrapContentStreams(start, end)) page.node.set(PDFName.of('Contents'), doc.context.obj([start, end]));
  }
  return changed;
}

/**
 * The bytes with annotation appearances drawn into the pages; the input itself when nothing changed
 * (a page tree that had to be rebuilt counts as a change).
 */
export async function drawAnnotationAppearances(bytes: Uint8Array): Promise<Uint8Array> {
  const doc = await loadForChange(bytes);
  let changed = pageTreeRebuilt(doc);
  for (const page of doc.getPages()) if (flattenPage(doc, page)) changed = true;
  return changed ? doc.save() : bytes;
}

/** An image-only PDF: each selected page (1-based) rendered at 300 dpi on a page of its displayed size. */
export async function imageOnlyPdf(
  pdf: PDFDocumentProxy,
  pages: readonly number[],
  signal?: AbortSignal,
  onProgress?: (done: number) => void,
): Promise<Uint8Array> {
  const out = await PDFDocument.create({ updateMetadata: false });
  for (let k = 0; k < pages.length; k++) {
    throwIfCancelled(signal);
    const page = await pdf.getPage(pages[k]);
    const { width, height } = page.getViewport({ scale: 1 });
    const png = await renderPageImage(pdf, pages[k], 300, 'png', 100, signal);
    const image = await out.embedPng(png);
    out.addPage([width, height]).drawImage(image, { x: 0, y: 0, width, height });
    onProgress?.(k + 1);
    await yieldToEventLoop();
  }
  throwIfCancelled(signal);
  return out.save();
}

export const preparePdfaSource = { drawAnnotationAppearances, imageOnlyPdf };

export const PDFA_PAGE_COUNT = 'Converted page count does not match the selection.';
export const PDFA_PAGE_SIZE = 'Converted page size does not match the original.';

/** Checks the converted file's pages against the displayed sizes of the selected pages (within 2 points). */
export async function checkPdfaResult(bytes: Uint8Array, expected: readonly { width: number; height: number }[]): Promise<void> {
  const doc = await loadForChange(bytes);
  const pages = doc.getPages();
  if (pages.length !== expected.length) throw new Error(PDFA_PAGE_COUNT);
  pages.forEach((page, i) => {
    const { width, height } = page.getSize();
    const turned = page.getRotation().angle % 180 !== 0;
    const w = turned ? height : width;
    const h = turned ? width : height;
    if (Math.abs(w - expected[i].width) > 2 || Math.abs(h - expected[i].height) > 2) throw new Error(PDFA_PAGE_SIZE);
  });
}
