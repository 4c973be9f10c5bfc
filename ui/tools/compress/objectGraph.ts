// Walking a PDF's object graph with pdf-lib: the references reached from a value, and the removal of
// indirect objects that nothing reaches from the trailer.

import { PDFArray, PDFDict, PDFRef, PDFStream, type PDFContext, type PDFDocument, type PDFObject } from 'pdf-lib';

/**
 * Marks every reference reached from the value, following references, dictionaries, arrays and
 * stream dictionaries. References already in `reached` are not followed again.
 */
export function markReachable(context: PDFContext, value: PDFObject | undefined, reached: Set<PDFRef>): void {
  const stack: PDFObject[] = value === undefined ? [] : [value];
  while (stack.length > 0) {
    const item = stack.pop()!;
    if (item instanceof PDFRef) {
      if (reached.has(item)) continue;
      reached.add(item);
      const target = context.lookup(item);
      if (target !== undefined) stack.push(target);
    } else if (item instanceof PDFDict) {
      for (const [, v] of item.entries()) stack.push(v);
    } else if (item instanceof PDFArray) {
      for (let i = 0; i < item.size(); i++) stack.push(item.get(i));
    } else if (item instanceof PDFStream) {
      stack.push(item.dict);
    }
  }
}

/** Deletes every indirect object that is not reached from a value of the trailer; answers how many. */
export function removeUnreachableObjects(document: PDFDocument): number {
  const context = document.context;
  const reached = new Set<PDFRef>();
  const trailer = context.trailerInfo as Record<string, PDFObject | undefined>;
  for (const value of Object.values(trailer)) markReachable(context, value, reached);
  let removed = 0;
  for (const [ref] of context.enumerateIndirectObjects()) {
    if (!reached.has(ref)) {
      context.delete(ref);
      removed++;
    }
  }
  return removed;
}
