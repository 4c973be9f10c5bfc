// The one PDF of the split and reorder screens: what is handed in, how it is opened (repaired when
// pdf.js cannot read it or its page tree is damaged, keeping the protection it was opened with) and
// how it is let go.

import { keptFrom } from '../../annotations/keptProtection';
import type { KeptProtection } from '../../foundation/documentTypes';
import { fileTabId } from '../../foundation/paths';
import { openToolDocument } from '../../document/loading';
import { releaseNativeReader } from '../../viewer/nativeSeam';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { readPdfInput } from './toolInputs';

/** A PDF handed to the screen: the main window's document, a file by path, or a dropped file. */
export interface SinglePdfInput extends KeptProtection {
  id: string;
  name: string;
  path?: string;
  bytes: Uint8Array;
  rotation: number;
  modified: boolean;
}

/** The handed-in PDF, opened. */
export interface SinglePdfDocument extends SinglePdfInput {
  pdf: PDFDocumentProxy;
  recovered: boolean;
}

/** The file at a path, read as an input known by its file's tab id. */
export async function readSinglePdfPath(path: string): Promise<SinglePdfInput> {
  const read = await readPdfInput(path);
  return { id: fileTabId(read.path), name: read.name, path: read.path, bytes: read.bytes, rotation: 0, modified: false };
}

/** Opens an input; the opened document holds the bytes pdf.js read (repaired ones when it was repaired). */
export async function openSinglePdf(input: SinglePdfInput): Promise<SinglePdfDocument> {
  const opened = await openToolDocument(input.bytes);
  return { ...input, ...keptFrom(input, opened), bytes: opened.bytes, pdf: opened.pdf, recovered: opened.recovered };
}

/** Lets an opened document go: its native reader and its pdf.js document. */
export function dropSinglePdf(doc: SinglePdfDocument | null): void {
  if (!doc) return;
  releaseNativeReader(doc.pdf);
  doc.pdf.destroy().catch(() => {});
}
