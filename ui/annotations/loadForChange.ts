// Loading a document's bytes with pdf-lib on the page, to change them.

import { PDFDocument } from 'pdf-lib';
import { ensurePdfLibReadable } from '../document/parsing/runner';

/**
 * Loads bytes for changing them: no metadata update, so the document information stays as it was.
 * pdf-lib runs on the page here, so the bytes are first shown to read in time in the parse worker.
 */
export async function loadForChange(bytes: Uint8Array): Promise<PDFDocument> {
  await ensurePdfLibReadable(bytes);
  return PDFDocument.load(bytes.slice(), { updateMetadata: false });
}
