// Flattening: every app annotation is drawn into its page's content from its own appearance and
// removed, so that it becomes part of the page and can no longer be edited.

import { concatTransformationMatrix, drawObject, PDFArray, PDFDict, PDFName, PDFNumber, PDFRef, PDFStream, popGraphicsState, pushGraphicsState, type PDFObject } from 'pdf-lib';
import { markPdfLibMade } from '../document/parsing/runner';
import { annotsOf, dropDetachedObjects, isAppAnnotation } from '../document/records/pdfFormat';
import { loadForChange, pageTreeRebuilt } from '../document/loadForChange';
import { DamagedPdfError } from '../document/readFailure';

export const FLATTEN_TAG = 'ZarvoFlattened';
export const APPEARANCE_UNAVAILABLE = 'Unable to flatten an annotation because its appearance is unavailable.';

const AP = PDFName.of('AP');
const N = PDFName.of('N');
const RECT = PDFName.of('Rect');

function lowerLeft(dict: PDFDict): [number, number] | null {
  const rect = dict.lookup(RECT);
  if (!(rect instanceof PDFArray) || rect.size() !== 4) return null;
  const n = [0, 1, 2, 3].map((i) => rect.lookup(i));
  if (!n.every((v) => v instanceof PDFNumber && Number.isFinite(v.asNumber()))) return null;
  const v = n.map((x) => (x as PDFNumber).asNumber());
  return [Math.min(v[0], v[2]), Math.min(v[1], v[3])];
}

/**
 * The bytes with every app annotation drawn into its page and removed; the same bytes when there is
 * none and the page tree needed no repair. A file pdf-lib cannot read holds no marks of ours: its
 * bytes stay as they are, as pdf.js shows them.
 */
export async function flattenAnnotations(bytes: Uint8Array): Promise<Uint8Array> {
  let doc;
  try {
    doc = await loadForChange(bytes);
  } catch (error) {
    if (error instanceof DamagedPdfError) return bytes;
    throw error;
  }
  const { context } = doc;
  const removed: PDFObject[] = [];
  for (const page of doc.getPages()) {
    const annots = annotsOf(page);
    if (!annots) continue;
    const flattened: number[] = [];
    for (let i = 0; i < annots.size(); i++) {
      const entry = annots.get(i);
      if (!isAppAnnotation(context, entry)) continue;
      const dict = (entry instanceof PDFRef ? context.lookup(entry) : entry) as PDFDict;
      const ap = dict.lookup(AP);
      const appearance = ap instanceof PDFDict ? ap.get(N) : undefined;
      const stream = appearance instanceof PDFRef ? context.lookup(appearance) : appearance;
      const corner = lowerLeft(dict);
      if (!(stream instanceof PDFStream) || !corner) throw new Error(APPEARANCE_UNAVAILABLE);
      const ref = appearance instanceof PDFRef ? appearance : context.register(stream);
      const name = page.node.newXObject(FLATTEN_TAG, ref);
      page.pushOperators(pushGraphicsState(), concatTransformationMatrix(1, 0, 0, 1, corner[0], corner[1]), drawObject(name), popGraphicsState());
      flattened.push(i);
    }
    for (let j = flattened.length - 1; j >= 0; j--) {
      removed.push(annots.get(flattened[j]));
      annots.remove(flattened[j]);
    }
  }
  if (removed.length === 0 && !pageTreeRebuilt(doc)) return bytes;
  dropDetachedObjects(doc, removed);
  return markPdfLibMade(await doc.save());
}
