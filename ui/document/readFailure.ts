// The one place where a failure to read or change a document becomes a sentence for the user. The
// parsers' own texts ("Failed to parse number (line:146 col:5 offset=129038)", "Invalid PDF
// structure.") and the script engine's ("Maximum call stack size exceeded") mean nothing to a
// reader: they become `DAMAGED_PDF`. Sentences of the program, back-end texts, time limits, cancels
// and password requests stay as they came.

import * as pdfLib from 'pdf-lib';
import { errorText } from '../foundation/bridge';

export const DAMAGED_PDF = 'This PDF is damaged and could not be read.';

/** A document that could not be read or changed; its message is `DAMAGED_PDF`. */
export class DamagedPdfError extends Error {
  constructor() {
    super(DAMAGED_PDF);
    this.name = 'DamagedPdfError';
  }
}

/** Errors of the script engine, and pdf.js's errors for a file it cannot read, by name (they keep it across workers). */
const RAW_NAMES = new Set(['RangeError', 'TypeError', 'ReferenceError', 'InternalError', 'InvalidPDFException', 'UnknownErrorException', 'FormatError', 'XRefEntryException', 'XRefParseException']);

/** pdf-lib's error classes for what it met in a file. */
const PDF_LIB_ERRORS = [
  pdfLib.CorruptPageTreeError,
  pdfLib.IndexOutOfBoundsError,
  pdfLib.InvalidTargetIndexError,
  pdfLib.MissingCatalogError,
  pdfLib.MissingPageContentsEmbeddingError,
  pdfLib.NumberParsingError,
  pdfLib.PDFArrayIsNotRectangleError,
  pdfLib.PDFParsingError,
  pdfLib.RemovePageFromEmptyDocumentError,
  pdfLib.ReparseError,
  pdfLib.UnexpectedObjectTypeError,
  pdfLib.UnrecognizedStreamTypeError,
];

/** pdf-lib's texts that name a place in the file or an object of the wrong kind (its classes do not cross a worker). */
const PDF_LIB_TEXT = /\(line:\d+ col:\d+ offset=\d+\)|^Expected instance of |^Invalid targetIndex specified|^Index out of bounds/;

/** True when a failure is a parser's or the script engine's own text rather than a sentence for the user. */
export function isRawFailure(reason: unknown): boolean {
  if (typeof reason !== 'object' || reason === null) return false;
  if (reason instanceof DamagedPdfError) return false;
  if (PDF_LIB_ERRORS.some((kind) => reason instanceof kind)) return true;
  const { name, message } = reason as { name?: unknown; message?: unknown };
  if (typeof name === 'string' && RAW_NAMES.has(name)) return true;
  return typeof message === 'string' && PDF_LIB_TEXT.test(message);
}

/** The failure as it is passed on: a raw one becomes a `DamagedPdfError`, anything else stays. */
export function asReadFailure(reason: unknown): unknown {
  return isRawFailure(reason) ? new DamagedPdfError() : reason;
}

/** The text shown for a failure of work on a document. */
export function documentFailureText(reason: unknown): string {
  return errorText(asReadFailure(reason));
}

/** A text as it reads inside a sentence that goes on after it: without its final full stop. */
export function withoutFinalStop(text: string): string {
  return text.replace(/\.+\s*$/, '');
}
