// One page as an image file at a chosen resolution: a JPEG written by the native renderer itself
// when it can, else the page drawn on a canvas (native image first, pdf.js on white otherwise)
// and encoded here.

import type { PDFDocumentProxy } from '../../document/pdfjs';
import { drawNativePage, nativePageFile } from '../../viewer/nativeSeam';
import { throwIfCancelled } from '../shared/cancellation';
import { encodeCanvas, makeCanvas, MAX_EXPORT_PIXELS, releaseCanvas } from './canvasImages';

export const PAGE_TOO_LARGE = 'Page is too large at this resolution. Choose a lower DPI.';

/** The pixel size of a page at a resolution, or the failure when it is above the limit. */
export function pagePixelSize(widthPt: number, heightPt: number, dpi: number): { width: number; height: number } {
  const width = (widthPt * dpi) / 72;
  const height = (heightPt * dpi) / 72;
  if (width * height > MAX_EXPORT_PIXELS) throw new Error(PAGE_TOO_LARGE);
  return { width: Math.ceil(width), height: Math.ceil(height) };
}

/** The page (1-based, its own rotation applied) as PNG or JPEG bytes; quality 0 to 100. */
export async function renderPageImage(
  pdf: PDFDocumentProxy,
  pageNumber: number,
  dpi: number,
  format: 'png' | 'jpg',
  quality: number,
  signal?: AbortSignal,
): Promise<Uint8Array> {
  return encodePageImage(await drawPageImage(pdf, pageNumber, dpi, format, quality, signal), format, quality, signal);
}

/** A page ready to be saved: the finished file's bytes, or a canvas still to encode. */
export type PageDrawing = Uint8Array | HTMLCanvasElement;

/**
 * The page (1-based, its own rotation applied) at a resolution: as JPEG bytes written by the
 * native renderer when it can, else drawn into a canvas of its own, by the native renderer when
 * it can, else by pdf.js on white. The caller passes it to `encodePageImage`, which lets a canvas
 * go; a failure lets it go here.
 */
export async function drawPageImage(pdf: PDFDocumentProxy, pageNumber: number, dpi: number, format: 'png' | 'jpg', quality: number, signal?: AbortSignal): Promise<PageDrawing> {
  throwIfCancelled(signal);
  const page = await pdf.getPage(pageNumber);
  const scale = dpi / 72;
  const viewport = page.getViewport({ scale });
  const unscaled = page.getViewport({ scale: 1 });
  const size = pagePixelSize(unscaled.width, unscaled.height, dpi);
  const own = signal ?? new AbortController().signal;
  if (format === 'jpg') {
    const file = await nativePageFile({ pdf, page, width: size.width, height: size.height, quality, signal: own });
    throwIfCancelled(signal);
    if (file) return file;
  }
  const canvas = makeCanvas(size.width, size.height);
  try {
    const native = await drawNativePage({
      pdf,
      page,
      canvas,
      scale,
      rotation: 0,
      left: 0,
      top: 0,
      width: size.width,
      height: size.height,
      thumbnail: true,
      signal: own,
      pixelRatio: 1,
      exactRaster: true,
    });
    throwIfCancelled(signal);
    if (!native) {
      const context = canvas.getContext('2d');
      if (!context) throw new Error(IMAGE_CONTEXT_FAILED);
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, canvas.width, canvas.height);
      const task = page.render({ canvasContext: context, viewport, background: 'white' });
      const onAbort = () => task.cancel();
      signal?.addEventListener('abort', onAbort);
      try {
        await task.promise;
      } catch (error) {
        throwIfCancelled(signal);
        throw error;
      } finally {
        signal?.removeEventListener('abort', onAbort);
      }
    }
    throwIfCancelled(signal);
    return canvas;
  } catch (error) {
    releaseCanvas(canvas);
    throw error;
  }
}

/** Lets the canvas of a page drawing go (finished bytes need nothing). */
export function releasePageDrawing(drawing: PageDrawing): void {
  if (!(drawing instanceof Uint8Array)) releaseCanvas(drawing);
}

/**
 * A page from `drawPageImage` as PNG or JPEG bytes (quality 0 to 100): finished bytes as they are,
 * a canvas encoded and let go in every case.
 */
export async function encodePageImage(drawing: PageDrawing, format: 'png' | 'jpg', quality: number, signal?: AbortSignal): Promise<Uint8Array> {
  if (drawing instanceof Uint8Array) {
    throwIfCancelled(signal);
    return drawing;
  }
  const canvas = drawing;
  try {
    throwIfCancelled(signal);
    const bytes = await encodeCanvas(canvas, format === 'jpg' ? 'image/jpeg' : 'image/png', quality / 100);
    throwIfCancelled(signal);
    return bytes;
  } finally {
    releaseCanvas(canvas);
  }
}

const IMAGE_CONTEXT_FAILED = 'Image encoding failed.';
