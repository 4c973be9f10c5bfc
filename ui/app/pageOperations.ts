// Extracting and deleting the current page of a document.

import { PDFDocument } from 'pdf-lib';
import { loadForChange } from '../document/loadForChange';
import { markPdfLibMade } from '../document/parsing/runner';
import { documentFailureText, withoutFinalStop } from '../document/readFailure';

/** A new document holding a copy of one page (index from 0). */
export async function extractPage(bytes: Uint8Array, index: number): Promise<Uint8Array> {
  const source = await loadForChange(bytes);
  const out = await PDFDocument.create({ updateMetadata: false });
  const [page] = await out.copyPages(source, [Math.min(index, source.getPageCount() - 1)]);
  out.addPage(page);
  return markPdfLibMade(await out.save());
}

/** The document without one page (index from 0), and its new page count. */
export async function deletePage(bytes: Uint8Array, index: number): Promise<{ bytes: Uint8Array; pageCount: number }> {
  const doc = await loadForChange(bytes);
  if (doc.getPageCount() <= 1) throw new Error('Cannot delete the last page.');
  doc.removePage(Math.min(index, doc.getPageCount() - 1));
  return { bytes: markPdfLibMade(await doc.save()), pageCount: doc.getPageCount() };
}

/** The notice of a failed extract or delete: the reason as one clause, the file untouched. */
export function pageOperationFailure(kind: 'extract' | 'delete', reason: unknown): string {
  return `Cannot ${kind} page: ${withoutFinalStop(documentFailureText(reason))}. Original file unchanged.`;
}

/** The extracted page's name: the source name without ".pdf", then "-page-", the page and ".pdf". */
export function extractedName(sourceName: string, page: number): string {
  return `${sourceName.replace(/\.pdf$/i, '')}-page-${page}.pdf`;
}
