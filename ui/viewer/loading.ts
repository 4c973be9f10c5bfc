// Turning PDF bytes into a pdf.js document, with repair of damaged files, and the view-rotated byte
// form that every path uses when a document leaves its tab.

import { degrees, PDFDocument } from 'pdf-lib';
import { documentParameters, pdfjs, type PDFDocumentProxy } from './pdfjs';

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
  const task = pdfjs.getDocument(documentParameters(bytes));
  let pdf: PDFDocumentProxy;
  try {
    pdf = await task.promise;
  } catch (error) {
    task.destroy().catch(() => {});
    throw error;
  }
  try {
    await pdf.getPage(1);
  } catch (error) {
    await pdf.destroy().catch(() => {});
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

/** Decrypts a document with its open password (empty for a file that has only an owner password); the answer is not encrypted. */
export async function decryptPdf(bytes: Uint8Array, password: string): Promise<Uint8Array> {
  const { PDFDocument: SecurePDFDocument } = await import('@cantoo/pdf-lib');
  const doc = await SecurePDFDocument.load(bytes.slice(), { password, updateMetadata: false });
  return doc.save();
}

/**
 * A document that pdf.js opened without asking (no user password) may still be encrypted with an
 * owner password. Plain pdf-lib refuses such a file, so nothing could rotate, delete or save its
 * pages; it is decrypted with the empty password once here and the tab holds the plain bytes.
 * When decryption fails the document stays as pdf.js opened it (it can still be read).
 */
async function withoutOwnerEncryption(opened: OpenedDocument): Promise<OpenedDocument> {
  let encrypted: boolean;
  try {
    encrypted = (await opened.pdf.getPermissions()) !== null;
  } catch {
    return opened;
  }
  if (!encrypted) return opened;
  let plain: Uint8Array;
  let pdf: PDFDocumentProxy;
  try {
    plain = await decryptPdf(opened.bytes, '');
    pdf = await loadPdfDocument(plain);
  } catch (error) {
    console.warn('Unable to remove the owner password; the document stays read-only for page changes.', error);
    return opened;
  }
  await opened.pdf.destroy().catch(() => {});
  return { pdf, bytes: plain, recovered: opened.recovered };
}

/** Opens the bytes; a damaged file is repaired once; a file that needs a password fails as such. */
export async function openPdfWithRecovery(bytes: Uint8Array): Promise<OpenedDocument> {
  let first: OpenedDocument | null = null;
  try {
    first = { pdf: await loadPdfDocument(bytes), bytes, recovered: false };
  } catch (error) {
    if (isPasswordError(error)) throw error;
  }
  if (first) return withoutOwnerEncryption(first);
  const repaired = await recoverPdf(bytes);
  return { pdf: await loadPdfDocument(repaired), bytes: repaired, recovered: true };
}

/** Two rotation angles added and normalised into 0..359. */
export function addRotation(a: number, b: number): number {
  return (((a + b) % 360) + 360) % 360;
}

/** The bytes loaded with pdf-lib, each page turned by the view rotation (the document form, for callers that go on editing). */
export async function applyViewRotationDocument(bytes: Uint8Array, rotation: number): Promise<PDFDocument> {
  const doc = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
  const turn = addRotation(rotation, 0);
  if (turn !== 0) {
    for (const page of doc.getPages()) page.setRotation(degrees(addRotation(page.getRotation().angle, turn)));
  }
  return doc;
}

/**
 * The bytes with the view rotation added to every page (a copy when the rotation is 0); used
 * wherever a document leaves the tab (saving, printing, tools).
 */
export async function applyViewRotation(bytes: Uint8Array, rotation: number): Promise<Uint8Array> {
  if (addRotation(rotation, 0) === 0) return bytes.slice();
  return (await applyViewRotationDocument(bytes, rotation)).save();
}
