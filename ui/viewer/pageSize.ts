// Page sizes at scale 1 with the page's own rotation plus the view rotation, memoised per document.

import { addRotation } from './loading';
import type { Size } from './geometry';
import type { PDFDocumentProxy } from './pdfjs';

const sizes = new WeakMap<object, Map<string, Promise<Size>>>();

export function pageSize(pdf: PDFDocumentProxy, page: number, viewRotation: number): Promise<Size> {
  let byPage = sizes.get(pdf);
  if (!byPage) sizes.set(pdf, (byPage = new Map()));
  const key = `${page}:${viewRotation}`;
  let pending = byPage.get(key);
  if (!pending) {
    const map = byPage;
    pending = pdf.getPage(page).then((p) => {
      const vp = p.getViewport({ scale: 1, rotation: addRotation(p.rotate, viewRotation) });
      return { width: vp.width, height: vp.height };
    });
    map.set(key, pending);
    pending.catch(() => map.delete(key));
  }
  return pending;
}
