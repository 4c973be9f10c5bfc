// PDF to JPG / PNG: each selected page of each PDF rendered to an image file.

import { shareNativeReader } from '../../viewer/nativeSeam';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import { uniqueOutputName, withoutPdfExtension } from '../shared/outputNames';
import { renderPageImage } from '../exports/renderPageImage';
import type { OutputFile } from './buildImagesPdf';

export interface ImageExportSettings {
  format: 'jpg' | 'png';
  dpi: 72 | 150 | 300;
  /** 30 to 100. */
  quality: number;
}

export const DEFAULT_IMAGE_EXPORT: ImageExportSettings = { format: 'jpg', dpi: 150, quality: 85 };

export interface PdfInputItem {
  name: string;
  path?: string;
  bytes: Uint8Array;
  pdf: PDFDocumentProxy;
  /** 1-based pages in the order written. */
  pages: readonly number[];
}

/** The name of one page image: the PDF's name without ".pdf", "-page-", the page number and the extension. */
export function pageImageName(pdfName: string, page: number, format: 'jpg' | 'png'): string {
  return `${withoutPdfExtension(pdfName)}-page-${page}.${format}`;
}

export async function pdfToImages(
  items: readonly PdfInputItem[],
  settings: ImageExportSettings,
  signal: AbortSignal | undefined,
  onPage: (done: number, total: number) => void,
): Promise<OutputFile[]> {
  const total = items.reduce((n, item) => n + item.pages.length, 0);
  const used = new Set<string>();
  const outputs: OutputFile[] = [];
  let done = 0;
  for (const item of items) {
    if (item.pages.length === 0) continue;
    const shared = item.path ? shareNativeReader(item.pdf, item.path, item.bytes) : null;
    try {
      await shared?.ready;
      for (const page of item.pages) {
        throwIfCancelled(signal);
        onPage(done + 1, total);
        const bytes = await renderPageImage(item.pdf, page, settings.dpi, settings.format, settings.format === 'jpg' ? settings.quality : 100, signal);
        outputs.push({ name: uniqueOutputName(pageImageName(item.name, page, settings.format), used), bytes });
        done++;
        await yieldToEventLoop();
      }
    } finally {
      shared?.release();
    }
  }
  return outputs;
}
