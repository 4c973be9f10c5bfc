// Turning PDF bytes into a pdf.js document, with repair of damaged files.

import { degrees, PDFDocument } from 'pdf-lib';
import { pdfjs, type PDFDocumentProxy } from './pdfjs';

/** A document as the workspace keeps it. */
export interface OpenedDocument {
  pdf: PDFDocumentProxy;
  /** The bytes the document was loaded from. */
  bytes: Uint8Array;
  /** The bytes are a repaired re-save of the input. */
  recovered: boolean;
  /** The open password the user typed, for encrypted input only. */
  openPassword?: string;
}

/** Loads a copy of the bytes and reads page 1 as a check; a document whose page 1 fails is destroyed. */
export async function loadPdfDocument(bytes: Uint8Array): Promise<PDFDocumentProxy> {
  const task = pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false });
  const pdf = await task.promise;
  try {
    await pdf.getPage(1);
  } catch (error) {
    await pdf.destroy();
    throw error;
  }
  return pdf;
}

/** Re-saves a document with pdf-lib, tolerating invalid objects, without object streams. */
export async function recoverPdf(bytes: Uint8Array): Promise<Uint8Array> {
  const doc = await PDFDocument.load(bytes.slice(), {
    ignoreEncryption: false,
    throwOnInvalidObject: false,
    updateMetadata: false,
  });
  return doc.save({ useObjectStreams: false });
}

export function isPasswordError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'PasswordException';
}

/** Opens the bytes; a damaged file is repaired once; a file that needs a password fails as such. */
export async function openPdfWithRecovery(bytes: Uint8Array): Promise<OpenedDocument> {
  try {
    return { pdf: await loadPdfDocument(bytes), bytes, recovered: false };
  } catch (error) {
    if (isPasswordError(error)) throw error;
  }
  const repaired = await recoverPdf(bytes);
  return { pdf: await loadPdfDocument(repaired), bytes: repaired, recovered: true };
}

/** Decrypts a document with its open password; the answer is not encrypted. */
export async function decryptPdf(bytes: Uint8Array, password: string): Promise<Uint8Array> {
  const { PDFDocument: SecurePDFDocument } = await import('@cantoo/pdf-lib');
  const doc = await SecurePDFDocument.load(bytes.slice(), { password, updateMetadata: false });
  return doc.save();
}

/**
 * The bytes with the view rotation added to every page (a copy when the rotation is 0); used
 * wherever a document leaves the tab (saving, printing, tools).
 */
export async function applyViewRotation(bytes: Uint8Array, rotation: number): Promise<Uint8Array> {
  const turn = ((rotation % 360) + 360) % 360;
  if (turn === 0) return bytes.slice();
  const doc = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
  for (const page of doc.getPages()) {
    page.setRotation(degrees((((page.getRotation().angle + turn) % 360) + 360) % 360));
  }
  return doc.save();
}
