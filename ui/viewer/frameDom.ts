// The preview frames as page hosts use them: the page's shared frame cache, and the canvases a host
// shows (a stretched frame copy beneath, the rendered canvas on top).

import { onDocumentReleased } from '../document/release';
import { PreviewFrameCache } from './previewFrames';
import type { Size } from './geometry';
import { releaseCanvas, replaceHostChildren } from './canvasRelease';

/** What a canvas in a page host records about its drawing. */
export interface CanvasRecord {
  frameKey: string;
  /** The page's view size at the scale it was drawn for. */
  view: Size;
  /** The drawn region in view pixels. */
  left: number;
  top: number;
  width: number;
  height: number;
  frameCopy: boolean;
  renderer: 'pdfjs' | 'native' | 'pdfium' | string;
}

const records = new WeakMap<HTMLCanvasElement, CanvasRecord>();

export function recordOf(canvas: HTMLCanvasElement): CanvasRecord | undefined {
  return records.get(canvas);
}
export function setRecord(canvas: HTMLCanvasElement, record: CanvasRecord): void {
  records.set(canvas, record);
}

function copyCanvas(source: HTMLCanvasElement, width: number, height: number): HTMLCanvasElement {
  const out = document.createElement('canvas');
  out.width = width;
  out.height = height;
  const ctx = out.getContext('2d');
  if (ctx) {
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(source, 0, 0, width, height);
  }
  return out;
}

export const pageFrames = new PreviewFrameCache<HTMLCanvasElement>(copyCanvas);
const released = new WeakSet<object>();
onDocumentReleased((pdf) => {
  released.add(pdf);
  pageFrames.dropDocument(pdf);
});

/**
 * Stores the frame of a freshly drawn whole page in the next task, so that scaling the copy does
 * not hold up showing the page; a document released meanwhile gets no frame.
 */
export function storeFrameSoon(key: string, pdf: object, canvas: HTMLCanvasElement): void {
  setTimeout(() => {
    if (!released.has(pdf)) pageFrames.store(key, pdf, canvas);
  }, 0);
}

/** A copy of the cached frame of a key, placed to cover a box, or null. */
export function frameCopy(key: string, box: Size): HTMLCanvasElement | null {
  const frame = pageFrames.get(key);
  if (!frame || frame.width === 0) return null;
  const copy = copyCanvas(frame, frame.width, frame.height);
  copy.className = 'page-preview-canvas';
  Object.assign(copy.style, { position: 'absolute', left: '0', top: '0', width: `${box.width}px`, height: `${box.height}px`, pointerEvents: 'none' });
  setRecord(copy, { frameKey: key, view: box, left: 0, top: 0, width: box.width, height: box.height, frameCopy: true, renderer: 'frame' });
  return copy;
}

function canvases(host: HTMLElement): HTMLCanvasElement[] {
  return Array.from(host.children).filter((c): c is HTMLCanvasElement => c instanceof HTMLCanvasElement);
}

/** True when the host shows a drawn canvas (not only a frame copy). */
export function hostShowsPage(host: HTMLElement): boolean {
  return canvases(host).some((c) => !records.get(c)?.frameCopy);
}

/** Whether two boxes have the same shape (within 2 %), so one image may stand for the other. */
function sameShape(a: Size, b: Size): boolean {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  return Math.abs(a.width / a.height / (b.width / b.height) - 1) < 0.02;
}

/** Stretches a canvas to a box: a frame copy covers it, a drawing is scaled with its place. */
function fitTo(canvas: HTMLCanvasElement, rec: CanvasRecord, box: Size): void {
  if (rec.frameCopy) {
    canvas.style.width = `${box.width}px`;
    canvas.style.height = `${box.height}px`;
    return;
  }
  const fx = rec.view.width > 0 ? box.width / rec.view.width : 1;
  const fy = rec.view.height > 0 ? box.height / rec.view.height : 1;
  canvas.style.transformOrigin = '0 0';
  canvas.style.transform = fx === 1 && fy === 1 ? '' : `scale(${fx}, ${fy})`;
  canvas.style.left = `${rec.left * fx}px`;
  canvas.style.top = `${rec.top * fy}px`;
}

/**
 * Fits what a host shows to a new key and box: the frame copy is resized, a drawn canvas of the
 * same key is stretched to the box, and a missing frame copy is taken from the cache. What was
 * drawn under another key (the page of a document that was saved, undone or searched since) stays,
 * stretched, while nothing of the new key is there and it has the page's shape; the new drawing
 * replaces it. So a page that re-renders, is zoomed or gets a new document shows its last image
 * meanwhile, never a blank box.
 */
export function adjustHost(host: HTMLElement, key: string, box: Size): void {
  let hasCopy = false;
  let hasDrawn = false;
  const stale: [HTMLCanvasElement, CanvasRecord][] = [];
  for (const canvas of canvases(host)) {
    const rec = records.get(canvas);
    if (!rec) {
      canvas.remove();
      releaseCanvas(canvas);
      continue;
    }
    if (rec.frameKey !== key) {
      stale.push([canvas, rec]);
      continue;
    }
    if (rec.frameCopy) hasCopy = true;
    else hasDrawn = true;
    fitTo(canvas, rec, box);
  }
  if (!hasCopy) {
    const copy = frameCopy(key, box);
    if (copy) {
      host.insertBefore(copy, host.firstChild);
      hasCopy = true;
    }
  }
  for (const [canvas, rec] of stale) {
    if (hasCopy || hasDrawn || !sameShape(rec.view, box)) canvas.remove();
    else fitTo(canvas, rec, box);
  }
}

/**
 * Replaces what a host shows by a freshly drawn canvas, with the key's frame copy beneath when
 * `withFrame` (a cropped drawing leaves the rest of the page to the frame).
 */
export function showInHost(host: HTMLElement, canvas: HTMLCanvasElement, key: string, box: Size, withFrame: boolean): void {
  const children: HTMLElement[] = [];
  if (withFrame) {
    const copy = frameCopy(key, box);
    if (copy) children.push(copy);
  }
  children.push(canvas);
  replaceHostChildren(host, children);
}
