// Draws one preview sheet: white paper, each page placed in its cell and clipped to it, grey when
// colour is off.

import type { PDFDocumentProxy, RenderTask } from '../document/pdfjs';
import type { PageScale, SheetLayout } from './printTypes';
import { placePageInCell, previewCells, type PreviewSheet } from './sheetLayout';

export interface SheetDrawing {
  pdf: PDFDocumentProxy;
  sheet: PreviewSheet;
  layout: SheetLayout;
  scale: PageScale;
  percent: number;
  color: boolean;
  /** Display pixels per millimetre. */
  pixelsPerMm: number;
  /** Device pixels per display pixel (at most 2). */
  ratio: number;
}

/** The canvas size of a sheet in device pixels. */
export function sheetPixelSize(layout: SheetLayout, pixelsPerMm: number, ratio: number): { width: number; height: number } {
  return { width: Math.ceil(layout.widthMm * pixelsPerMm * ratio), height: Math.ceil(layout.heightMm * pixelsPerMm * ratio) };
}

/** Grey = round(0.299 red + 0.587 green + 0.114 blue), in place. */
export function toGrey(pixels: Uint8ClampedArray): void {
  for (let i = 0; i < pixels.length; i += 4) {
    const grey = Math.round(0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2]);
    pixels[i] = pixels[i + 1] = pixels[i + 2] = grey;
  }
}

export class DrawingCancelled extends Error {
  constructor() {
    super('Cancelled');
    this.name = 'AbortError';
  }
}

/** Draws the sheet into a new canvas; an abort stops the page rendering in progress. */
export async function drawSheet(d: SheetDrawing, signal: AbortSignal): Promise<HTMLCanvasElement> {
  const { width, height } = sheetPixelSize(d.layout, d.pixelsPerMm, d.ratio);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d', { willReadFrequently: !d.color });
  if (!ctx) throw new Error('Unable to draw the preview.');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, width, height);
  const px = d.pixelsPerMm * d.ratio;
  const cells = previewCells(d.sheet.length, d.layout);
  const release = () => {
    canvas.width = 0;
    canvas.height = 0;
  };
  try {
    for (let slot = 0; slot < d.sheet.length; slot++) {
      const pageNumber = d.sheet[slot];
      if (pageNumber === null) continue;
      if (signal.aborted) throw new DrawingCancelled();
      const page = await d.pdf.getPage(pageNumber);
      if (signal.aborted) throw new DrawingCancelled();
      const base = page.getViewport({ scale: 1 });
      const cell = cells[slot];
      const placed = placePageInCell(base.width, base.height, cell, d.scale, d.percent);
      const viewport = page.getViewport({ scale: (placed.factor * 25.4 * px) / 72 });
      ctx.save();
      ctx.beginPath();
      ctx.rect(cell.left * px, cell.top * px, cell.width * px, cell.height * px);
      ctx.clip();
      const task: RenderTask = page.render({
        canvasContext: ctx,
        viewport,
        intent: 'print',
        background: 'rgba(0,0,0,0)',
        transform: [1, 0, 0, 1, placed.left * px, placed.top * px],
      });
      const abort = () => task.cancel();
      signal.addEventListener('abort', abort);
      try {
        await task.promise;
      } catch (error) {
        if (signal.aborted) throw new DrawingCancelled();
        throw error;
      } finally {
        signal.removeEventListener('abort', abort);
        ctx.restore();
      }
    }
    if (signal.aborted) throw new DrawingCancelled();
    if (!d.color && width > 0 && height > 0) {
      const image = ctx.getImageData(0, 0, width, height);
      toGrey(image.data);
      ctx.putImageData(image, 0, 0);
    }
    return canvas;
  } catch (error) {
    release();
    throw error;
  }
}
