// The one place where a failure to read or change a document becomes a sentence for the user. The
// parsers' own texts ("Failed to parse number (line:146 col:5 offset=129038)", "Invalid PDF
// structure.") mean nothing to a reader: they become `DAMAGED_PDF`. The script engine's errors
// (TypeError, RangeError, …) become it only when they were raised while a parser read the file
// (`whileParsing` wraps those places): anywhere else they are a fault of the program itself and keep
// their own text, so that a sound file is never called damaged. Sentences of the program, back-end
// texts, time limits, cancels and password requests stay as they came.

import * as pdfLib from 'pdf-lib';
import { errorText } from '../foundation/bridge';
import { DamagedPdfError } from './damagedPdf';

export { DAMAGED_PDF, DamagedPdfError } from './damagedPdf';

/**
 * pdf.js's errors for a file it cannot read, by name (they keep it across workers; an error of any
 * other kind inside pdf.js's worker reaches the page as an UnknownErrorException).
 */
const PARSER_NAMES = new Set(['InvalidPDFException', 'UnknownErrorException', 'FormatError', 'XRefEntryException', 'XRefParseException']);

/** Errors the script engine raises; from a parser's work on a file they mean the file is damaged. */
const ENGINE_NAMES = new Set(['RangeError', 'TypeError', 'ReferenceError', 'InternalError', 'SyntaxError']);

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

/** True when a failure is a parser's own text rather than a sentence for the user. */
export function isRawFailure(reason: unknown): boolean {
  if (typeof reason !== 'object' || reason === null) return false;
  if (reason instanceof DamagedPdfError) return false;
  if (PDF_LIB_ERRORS.some((kind) => reason instanceof kind)) return true;
  const { name, message } = reason as { name?: unknown; message?: unknown };
  if (typeof name === 'string' && PARSER_NAMES.has(name)) return true;
  return typeof message === 'string' && PDF_LIB_TEXT.test(message);
}

/**
 * A failure raised while a parser read a file, as it is passed on: a parser's text or the script
 * engine's error (a stack run out on a deep file, a property read on an object the file lacks)
 * becomes a `DamagedPdfError`; time limits, cancels, password requests and the program's own
 * sentences stay.
 */
export function asParseFailure(reason: unknown): unknown {
  if (isRawFailure(reason)) return new DamagedPdfError();
  if (typeof reason !== 'object' || reason === null) return reason;
  const { name } = reason as { name?: unknown };
  if (typeof name === 'string' && ENGINE_NAMES.has(name)) return new DamagedPdfError();
  return reason;
}

/** Runs a parser's reading of a file; its failure is passed on as `asParseFailure` gives it. */
export async function whileParsing<T>(read: () => T | Promise<T>): Promise<T> {
  try {
    return await read();
  } catch (error) {
    throw asParseFailure(error);
  }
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
