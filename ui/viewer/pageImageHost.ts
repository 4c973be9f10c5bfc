// A page image in the element that shows it (a thumbnail of a tool screen's grid, a page preview):
// drawn behind a render slot, and never shown under a page it does not stand for. The host keeps
// what its canvas shows (document, page, rotation); when it comes to stand for another page, of
// another document, or of this one before an edit, its old image goes at once, not only when the
// new one is ready (which may never happen, should the drawing fail).

import { releaseCanvas, releaseCanvasesIn, replaceHostChildren } from './canvasRelease';
import { drawPageImage } from './pageImage';
import { acquireRenderSlot } from './renderQueue';
import type { SharedNativeReader } from './nativeSeam';
import { isDocumentClosedError, untilClosed } from '../document/closing';
import type { PDFDocumentProxy } from '../document/pdfjs';

/** The page a host stands for. */
export interface ShownPage {
  pdf: PDFDocumentProxy;
  /** 1-based. */
  page: number;
  /** Degrees added to the page's own rotation. */
  rotation: number;
}

const shown = new WeakMap<Element, ShownPage>();

/** Empties the host, freeing its canvases. */
export function clearPageImage(host: Element): void {
  releaseCanvasesIn(host);
  shown.delete(host);
}

/** Empties the host when what it shows is not that page; an image of the same page stays until replaced. */
export function keepOnlyPage(host: Element, page: ShownPage): void {
  const now = shown.get(host);
  if (now && now.pdf === page.pdf && now.page === page.page && now.rotation === page.rotation) return;
  if (now || host.childElementCount > 0) clearPageImage(host);
}

export interface PageImageJob extends ShownPage {
  /** The viewport scale for the page's size at scale 1, rotation applied. */
  scaleFor: (size: { width: number; height: number }) => number;
  /** The shared native reader to draw through, once it is ready; null to draw with pdf.js. */
  shared: SharedNativeReader | null;
  /** The render slot to wait for: "low" for thumbnails and previews, "page" for page views; null for none. */
  slot: 'low' | 'page' | null;
  /** Ask the native renderer for thumbnail quality. */
  thumbnail: boolean;
  /** With pdf.js: paint the canvas white first, and clean the page up after drawing. */
  whiteAndCleanup: boolean;
  /** The host's drawing is given up (the host goes away, or stands for another page). */
  signal: AbortSignal;
}

/**
 * Draws the page and shows it in the host; answers the canvas, or null when the drawing was given
 * up or its document closed under it. The render slot comes back when the drawing ends, fails or is
 * given up, and as soon as the document closes: every wait while it is held ends with the document.
 */
export async function showPageImage(host: Element, job: PageImageJob): Promise<HTMLCanvasElement | null> {
  try {
    return await drawAndShow(host, job);
  } catch (error) {
    if (isDocumentClosedError(error)) return null;
    throw error;
  }
}

async function drawAndShow(host: Element, job: PageImageJob): Promise<HTMLCanvasElement | null> {
  const { pdf, page, rotation, signal } = job;
  keepOnlyPage(host, job);
  let release: (() => void) | null = null;
  try {
    if (job.shared) await job.shared.ready;
    if (job.slot) release = await acquireRenderSlot(job.slot === 'low', signal);
    if (signal.aborted) return null;
    const proxy = await pdf.getPage(page);
    if (signal.aborted) return null;
    const drawing = drawPageImage({ pdf, page: proxy, rotation, scaleFor: job.scaleFor, native: job.shared !== null, thumbnail: job.thumbnail, whiteAndCleanup: job.whiteAndCleanup, signal });
    let canvas: HTMLCanvasElement | null;
    try {
      // A native drawing waits on the back-end, not on the document: it too ends with the document.
      canvas = await untilClosed(pdf, drawing);
    } catch (error) {
      drawing.then((late) => late && releaseCanvas(late)).catch(() => {});
      throw error;
    }
    if (!canvas) return null;
    if (signal.aborted) {
      releaseCanvas(canvas);
      return null;
    }
    replaceHostChildren(host, [canvas]);
    shown.set(host, { pdf, page, rotation });
    return canvas;
  } finally {
    release?.();
  }
}
