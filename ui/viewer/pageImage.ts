// Draws one page into a new canvas for a page image: through the native renderer when asked, and
// with pdf.js when the native renderer is not asked or declines.

import { releaseCanvas } from './canvasRelease';
import { addRotation } from '../document/loading';
import { drawNativePage } from './nativeSeam';
import type { PageViewport, PDFDocumentProxy, PDFPageProxy } from '../document/pdfjs';

export interface PageImageRequest {
  pdf: PDFDocumentProxy;
  page: PDFPageProxy;
  /** Degrees added to the page's own rotation. */
  rotation: number;
  /** The viewport scale for the page's size at scale 1, rotation applied. */
  scaleFor: (size: { width: number; height: number }) => number;
  /** Try the native renderer first. */
  native: boolean;
  /** Ask the native renderer for thumbnail quality. */
  thumbnail: boolean;
  /** With pdf.js: paint the canvas white first, and clean the page up after drawing. */
  whiteAndCleanup: boolean;
  /** Aborting cancels a pdf.js drawing under way. */
  signal: AbortSignal;
}

/**
 * The page drawn into a new canvas, or null when the request was aborted before pdf.js would draw.
 * A canvas that is not handed back (aborted or failed) is freed.
 */
export async function drawPageImage(request: PageImageRequest): Promise<HTMLCanvasElement | null> {
  const { page, rotation, scaleFor } = request;
  const turn = addRotation(page.rotate, rotation);
  const scale = scaleFor(page.getViewport({ scale: 1, rotation: turn }));
  const viewport = page.getViewport({ scale, rotation: turn });
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.ceil(viewport.width));
  canvas.height = Math.max(1, Math.ceil(viewport.height));
  try {
    const drawn = await drawInto(canvas, viewport, scale, request);
    if (!drawn) releaseCanvas(canvas);
    return drawn ? canvas : null;
  } catch (error) {
    releaseCanvas(canvas);
    throw error;
  }
}

async function drawInto(canvas: HTMLCanvasElement, viewport: PageViewport, scale: number, request: PageImageRequest): Promise<boolean> {
  const { pdf, page, rotation, native, thumbnail, whiteAndCleanup, signal } = request;
  let drawn = false;
  if (native) {
    drawn = await drawNativePage({
      pdf,
      page,
      canvas,
      scale,
      rotation,
      left: 0,
      top: 0,
      width: viewport.width,
      height: viewport.height,
      thumbnail,
      signal,
      pixelRatio: 1,
    });
  }
  if (signal.aborted) return false;
  if (drawn) return true;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Canvas 2D context unavailable');
  if (whiteAndCleanup) {
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
  }
  const task = page.render({ canvasContext: ctx, viewport });
  const cancel = () => task.cancel();
  signal.addEventListener('abort', cancel);
  try {
    await task.promise;
  } finally {
    signal.removeEventListener('abort', cancel);
  }
  if (whiteAndCleanup) page.cleanup();
  canvas.dataset.renderer = 'pdfjs';
  return true;
}
