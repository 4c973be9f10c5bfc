// What the office writers take: the kind of file, its options, and the texts of their failures.

import type { PDFDocumentProxy } from '../../document/pdfjs';

export type OfficeKind = 'word' | 'excel' | 'powerpoint';

export interface ExportOptions {
  /** "editable": text and images; "images": one picture per page. */
  mode: 'editable' | 'images';
  dpi: 150 | 200 | 300;
  /** Excel: one sheet per page. */
  oneSheet: boolean;
}

export function defaultExportOptions(kind: OfficeKind | 'pdfa' | 'lock'): ExportOptions {
  return { mode: kind === 'powerpoint' ? 'images' : 'editable', dpi: 150, oneSheet: true };
}

/** What every writer receives. */
export interface WriterInput {
  pdf: PDFDocumentProxy;
  bytes: Uint8Array;
  /** 1-based, in the order given (repeats allowed). */
  pages: readonly number[];
  options: ExportOptions;
  signal?: AbortSignal;
  onProgress?: (done: number) => void;
}

export const NO_TEXT_EDITABLE = 'This page has no extractable text. Use Page images or OCR first.';
export const NO_TEXT_EXCEL = 'This page has no extractable text. OCR is required before Excel export.';
