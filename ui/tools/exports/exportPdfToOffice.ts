// The office export of a document's pages: loads the writer of the kind on first use and runs it.

import type { PDFDocumentProxy } from '../../document/pdfjs';
import type { ExportOptions, OfficeKind } from './exportTypes';

export async function exportPdfToOffice(
  pdf: PDFDocumentProxy,
  bytes: Uint8Array,
  pages: readonly number[],
  kind: OfficeKind,
  options: ExportOptions,
  signal?: AbortSignal,
  onProgress?: (done: number) => void,
): Promise<Uint8Array> {
  const input = { pdf, bytes, pages, options, signal, onProgress };
  if (kind === 'word') return (await import('./wordWriter')).writeWord(input);
  if (kind === 'excel') return (await import('./excelWriter')).writeExcel(input);
  return (await import('./powerPointWriter')).writePowerPoint(input);
}
