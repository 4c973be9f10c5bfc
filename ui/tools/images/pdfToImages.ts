// PDF to JPG / PNG: each selected page of each PDF rendered to an image file.

import { shareNativeReader } from '../../viewer/nativeSeam';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import { uniqueOutputName, withoutPdfExtension } from '../shared/outputNames';
import { drawPageImage, encodePageImage, releasePageDrawing, type PageDrawing } from '../exports/renderPageImage';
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
 * Renders the selected pages of the items, in order, to image files. The next page's drawing is
 * started before the page just drawn is encoded (at most two canvases at once), and the selected
 * pages are read ahead with their annotation lists, so that the request for the next page reaches
 * the native renderer (or pdf.js's worker) before the page's own thread turns to the image
 * encoder; a JPEG that the native renderer writes itself needs no encoding here. The outputs keep
 * the order of the pages. `onPage(k, total)` reports the k-th page as its drawing starts.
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
    readAhead(item);
    const start = (page: number) => {
      throwIfCancelled(signal);
      onPage(++started, total);
      const drawing = drawPageImage(item.pdf, page, settings.dpi, settings.format, quality, signal);
      // A failure is taken up when the loop waits for this drawing.
      drawing.catch(() => {});
      return { page, drawing };
    };
    let next: { page: number; drawing: Promise<PageDrawing> } | null = null;
    try {
      await shared?.ready;
      next = start(item.pages[0]);
      for (let i = 0; i < item.pages.length; i++) {
        const { page, drawing }: { page: number; drawing: Promise<PageDrawing> } = next!;
        next = null;
        const drawn = await drawing;
        try {
          if (i + 1 < item.pages.length) {
            next = start(item.pages[i + 1]);
            // A turn of the event loop lets the next drawing send its request before the encoder runs.
            await yieldToEventLoop();
          }
        } catch (error) {
          releasePageDrawing(drawn);
          throw error;
        }
        const bytes = await encodePageImage(drawn, settings.format, quality, signal);
        outputs.push({ name: uniqueOutputName(pageImageName(item.name, page, settings.format), used), bytes });
        await yieldToEventLoop();
      }
    } finally {
      // A drawing started for a page that will not be encoded lets its canvas go.
      next?.drawing.then(releasePageDrawing, () => {});
      shared?.release();
    }
  }
  return outputs;
}

/** Loads the item's selected pages and their annotation lists in the background; failures are left to the drawing. */
function readAhead(item: PdfInputItem): void {
  for (const page of new Set(item.pages)) {
    item.pdf.getPage(page).then(
      (proxy) => proxy.getAnnotations().catch(() => {}),
      () => {},
    );
  }
}
