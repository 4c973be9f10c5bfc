// Page sizes at scale 1 with the page's own rotation plus the view rotation, memoised per document.

import { addRotation } from '../document/loading';
import type { Size } from './geometry';
import { endDocumentWorker, whileAlive, type PDFDocumentProxy } from '../document/pdfjs';
import { secondsText, timeLimit, withinLimit } from '../document/timeLimits';

const sizes = new WeakMap<object, Map<string, Promise<Size>>>();
const known = new WeakMap<object, Map<string, Size>>();

/** The size when it has been read already (the light boxes of pages far from the view use it). */
export function knownPageSize(pdf: PDFDocumentProxy, page: number, viewRotation: number): Size | undefined {
  return known.get(pdf)?.get(`${page}:${viewRotation}`);
}

export function pageSize(pdf: PDFDocumentProxy, page: number, viewRotation: number): Promise<Size> {
  let byPage = sizes.get(pdf);
  if (!byPage) sizes.set(pdf, (byPage = new Map()));
  const key = `${page}:${viewRotation}`;
  let pending = byPage.get(key);
  if (!pending) {
    const map = byPage;
    // A page that cannot even be read in time ends its document's worker, as its drawing would.
    const limit = timeLimit('renderMs');
    pending = withinLimit(whileAlive(pdf, pdf.getPage(page)), limit, `The page did not load within ${secondsText(limit)}.`, () => endDocumentWorker(pdf)).then((p) => {
      const vp = p.getViewport({ scale: 1, rotation: addRotation(p.rotate, viewRotation) });
      const size = { width: vp.width, height: vp.height };
      let byKey = known.get(pdf);
      if (!byKey) known.set(pdf, (byKey = new Map()));
      byKey.set(key, size);
      return size;
    });
    map.set(key, pending);
    pending.catch(() => map.delete(key));
  }
  return pending;
}
