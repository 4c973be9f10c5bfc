// Whether pdf.js lists no annotation at all on a page (links, form fields and notes included). The
// native image shows page content only, so such pages are always drawn by pdf.js.

import type { PDFPageProxy } from '../../document/pdfjs';

const memo = new WeakMap<PDFPageProxy, Promise<boolean>>();

export function isAnnotationFree(page: PDFPageProxy): Promise<boolean> {
  let known = memo.get(page);
  if (!known) {
    known = page.getAnnotations().then((list) => list.length === 0);
    memo.set(page, known);
    // A failed listing is not remembered: the next drawing asks again.
    known.catch(() => memo.delete(page));
  }
  return known;
}
