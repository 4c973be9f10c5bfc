// PDF to JPG / PNG: each selected page of each PDF rendered to an image file.

import { shareNativeReader } from '../../viewer/nativeSeam';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import { uniqueOutputName, withoutPdfExtension } from '../shared/outputNames';
import { releaseCanvas } from '../exports/canvasImages';
import { drawPageImage, encodePageImage } from '../exports/renderPageImage';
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

/**
 * Renders the selected pages of the items, in order, to image files. Each page is drawn while the
 * one before it is still being encoded (at most two canvases at once), so that the native renderer
 * or pdf.js works on the next page while the image encoder finishes the last one; the outputs keep
 * the order of the pages. `onPage(k, total)` reports the k-th page as it starts.
 */
export async function pdfToImages(
  items: readonly PdfInputItem[],
  settings: ImageExportSettings,
  signal: AbortSignal | undefined,
  onPage: (k: number, total: number) => void,
): Promise<OutputFile[]> {
  const total = items.reduce((n, item) => n + item.pages.length, 0);
  const used = new Set<string>();
  const outputs: OutputFile[] = [];
  const quality = settings.format === 'jpg' ? settings.quality : 100;
  let started = 0;
  for (const item of items) {
    if (item.pages.length === 0) continue;
    const shared = item.path ? shareNativeReader(item.pdf, item.path, item.bytes) : null;
    // The encoding of the page drawn last, which ends by adding its output.
    let encoding: Promise<void> = Promise.resolve();
    try {
      await shared?.ready;
      for (const page of item.pages) {
        throwIfCancelled(signal);
        onPage(++started, total);
        const name = uniqueOutputName(pageImageName(item.name, page, settings.format), used);
        const drawing = drawPageImage(item.pdf, page, settings.dpi, signal);
        try {
          await encoding;
        } catch (error) {
          drawing.then(releaseCanvas, () => {});
          throw error;
        }
        const canvas = await drawing;
        encoding = encodePageImage(canvas, settings.format, quality, signal).then((bytes) => {
          outputs.push({ name, bytes });
        });
        // A failure is taken up when the next page or the end of the item waits for it.
        encoding.catch(() => {});
        await yieldToEventLoop();
      }
      await encoding;
    } finally {
      shared?.release();
    }
  }
  return outputs;
}
