// The appearance of a record: a PNG drawn upright in the orientation the record was made in, turned
// by the record's rotation and then into page orientation, transparent outside the marks.

import { annotationBounds, normaliseAngle, type AnnotationRecord, type Point } from '../document/records/model';
import { wrapText } from './textLayout';

const MAX_SIDE_PX = 4096;
const PX_PER_UNIT = 3;
const NOTE_FILL = '#fff4b0';
const LINE_HEIGHT = 1.4;

export function makeCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.ceil(width));
  canvas.height = Math.max(1, Math.ceil(height));
  return canvas;
}

export function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Canvas 2D context unavailable');
  return ctx;
}

export function canvasPng(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) return reject(new Error('Image encoding failed.'));
      blob.arrayBuffer().then((b) => resolve(new Uint8Array(b)), reject);
    }, 'image/png');
  });
}

export async function loadImage(src: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = src;
  await image.decode();
  return image;
}

/** The CSS font of a text style: "italic bold 12px "Arial"". */
export function cssFont(style: { italic: boolean; bold: boolean; size: number; font: string }): string {
  return `${style.italic ? 'italic ' : ''}${style.bold ? 'bold ' : ''}${style.size}px "${style.font}"`;
}

async function fontReady(font: string): Promise<void> {
  if (typeof document !== 'undefined' && document.fonts?.load) await document.fonts.load(font);
}

/** Where a line's two points lie in the drawing box of orientation n (page rect x1, y1, x2, y2). */
export function pointInBox(p: Point, rect: readonly number[], n: number): Point {
  const [x, y] = p;
  const [x1, y1, x2, y2] = rect;
  if (n === 90) return [y - y1, x - x1];
  if (n === 180) return [x2 - x, y - y1];
  if (n === 270) return [y2 - y, x2 - x];
  return [x - x1, y2 - y];
}

/** Start and end of a line or arrow in the drawing box of s × a units. */
export function lineEnds(record: AnnotationRecord, s: number, a: number, n: number): [Point, Point] {
  if (record.linePoints) return [pointInBox(record.linePoints[0], record.rect, n), pointInBox(record.linePoints[1], record.rect, n)];
  const d = Math.max(record.style.stroke / 2, 1);
  const iw = Math.max(1, s - 2 * d);
  const ih = Math.max(1, a - 2 * d);
  const start: Point = record.lineStart ? [d + record.lineStart[0] * iw, d + record.lineStart[1] * ih] : [record.reverseX ? s - d : d, record.reverseY ? a - d : d];
  const end: Point = record.lineEnd ? [d + record.lineEnd[0] * iw, d + record.lineEnd[1] * ih] : [s - start[0], a - start[1]];
  return [start, end];
}

/** The two page points of a line record, from its points or from its fractions inside its box. */
export function linePointsOf(record: AnnotationRecord): [Point, Point] {
  if (record.linePoints) return record.linePoints;
  const [x1, y1, x2, y2] = record.rect;
  const n = normaliseAngle(record.angle);
  const sideways = n === 90 || n === 270;
  const ends = lineEnds(record, sideways ? y2 - y1 : x2 - x1, sideways ? x2 - x1 : y2 - y1, n);
  const back = ([bx, by]: Point): Point => {
    if (n === 90) return [x1 + by, y1 + bx];
    if (n === 180) return [x2 - bx, y1 + by];
    if (n === 270) return [x2 - by, y2 - bx];
    return [x1 + bx, y2 - by];
  };
  return [back(ends[0]), back(ends[1])];
}

/** Length of an arrow head in a box of s × a units: a third of the diagonal, at most 12. */
export function arrowHeadLength(s: number, a: number): number {
  return Math.min(12, Math.hypot(s, a) / 3);
}

function drawShape(ctx: CanvasRenderingContext2D, record: AnnotationRecord, s: number, a: number, n: number): void {
  const { style } = record;
  const d = Math.max(style.stroke / 2, 1);
  const iw = Math.max(1, s - 2 * d);
  const ih = Math.max(1, a - 2 * d);
  ctx.beginPath();
  if (style.shape === 'line' || style.shape === 'arrow') {
    const [start, end] = lineEnds(record, s, a, n);
    ctx.moveTo(start[0], start[1]);
    ctx.lineTo(end[0], end[1]);
    if (style.shape === 'arrow') {
      const theta = Math.atan2(end[1] - start[1], end[0] - start[0]);
      const head = arrowHeadLength(s, a);
      for (const turn of [theta - 0.5, theta + 0.5]) {
        ctx.moveTo(end[0], end[1]);
        ctx.lineTo(end[0] - head * Math.cos(turn), end[1] - head * Math.sin(turn));
      }
    }
  } else {
    if (style.shape === 'ellipse') ctx.ellipse(s / 2, a / 2, iw / 2, ih / 2, 0, 0, Math.PI * 2);
    else ctx.rect(d, d, iw, ih);
    if (style.fill !== 'none') {
      ctx.fillStyle = style.fill;
      ctx.fill();
    }
  }
  if (style.stroke > 0) ctx.stroke();
}

async function drawText(ctx: CanvasRenderingContext2D, record: AnnotationRecord, s: number, a: number): Promise<void> {
  const { style } = record;
  const note = record.kind === 'note';
  if (note) {
    ctx.fillStyle = NOTE_FILL;
    ctx.fillRect(0, 0, s, a);
    ctx.lineWidth = style.stroke;
    ctx.strokeStyle = style.color;
    ctx.strokeRect(0.5, 0.5, s - 1, a - 1);
  }
  const font = cssFont(style);
  await fontReady(font);
  ctx.font = font;
  ctx.textBaseline = 'top';
  ctx.textAlign = style.align;
  ctx.fillStyle = style.color;
  const p = note ? 6 : 2;
  const limit = Math.max(1, s - 2 * p);
  const step = style.size * LINE_HEIGHT;
  // Lines below the box are cut off by the canvas anyway; they need not be laid out.
  const visible = Math.max(1, Math.ceil((a - p) / step) + 1);
  const lines = wrapText(record.text, limit, (ch) => ctx.measureText(ch).width, visible);
  const x = style.align === 'center' ? s / 2 : style.align === 'right' ? s - p : p;
  lines.forEach((line, i) => {
    const y = p + i * step;
    ctx.fillText(line, x, y);
    if (style.underline && line.length > 0) {
      const w = ctx.measureText(line).width;
      const left = style.align === 'center' ? x - w / 2 : style.align === 'right' ? x - w : x;
      ctx.save();
      ctx.lineWidth = Math.max(0.5, style.size / 16);
      ctx.strokeStyle = style.color;
      ctx.beginPath();
      ctx.moveTo(left, y + style.size);
      ctx.lineTo(left + w, y + style.size);
      ctx.stroke();
      ctx.restore();
    }
  });
}

async function drawSignature(ctx: CanvasRenderingContext2D, record: AnnotationRecord, s: number, a: number): Promise<void> {
  const image = await loadImage(record.imageData!);
  const r = (((record.signatureRotation ?? 0) % 360) + 360) % 360;
  const sideways = r % 180 !== 0;
  const iw = sideways ? image.naturalHeight : image.naturalWidth;
  const ih = sideways ? image.naturalWidth : image.naturalHeight;
  if (!iw || !ih) throw new Error('Invalid image.');
  const f = Math.min(s / iw, a / ih);
  ctx.save();
  ctx.translate(s / 2, a / 2);
  ctx.rotate((r * Math.PI) / 180);
  ctx.drawImage(image, (-image.naturalWidth * f) / 2, (-image.naturalHeight * f) / 2, image.naturalWidth * f, image.naturalHeight * f);
  ctx.restore();
}

/** PNG bytes of a record drawn in a box of width × height units (its rect's size). */
export async function renderAnnotationImage(record: AnnotationRecord, width: number, height: number): Promise<Uint8Array> {
  return canvasPng(await renderAnnotationCanvas(record, width, height));
}

export async function renderAnnotationCanvas(record: AnnotationRecord, width: number, height: number): Promise<HTMLCanvasElement> {
  const n = normaliseAngle(record.angle);
  const sideways = n === 90 || n === 270;
  const s = sideways ? height : width;
  const a = sideways ? width : height;
  const k = Math.min(PX_PER_UNIT, MAX_SIDE_PX / Math.max(s, a));
  const base = makeCanvas(s * k, a * k);
  const ctx = context2d(base);
  ctx.scale(k, k);
  ctx.fillStyle = record.style.color;
  ctx.strokeStyle = record.style.color;
  ctx.lineWidth = record.style.stroke;
  ctx.lineJoin = 'round';
  switch (record.kind) {
    case 'signature':
      if (record.imageData) await drawSignature(ctx, record, s, a);
      break;
    case 'blur':
      if (record.imageData) ctx.drawImage(await loadImage(record.imageData), 0, 0, s, a);
      break;
    case 'highlight':
      ctx.globalAlpha = record.style.opacity;
      ctx.fillRect(0, 0, s, a);
      break;
    case 'shape':
      drawShape(ctx, record, s, a, n);
      break;
    case 'text':
    case 'note':
      await drawText(ctx, record, s, a);
      break;
  }

  // Turned by the record's rotation about its centre...
  const turn = ((record.rotation ?? 0) * Math.PI) / 180;
  const cos = Math.abs(Math.cos(turn));
  const sin = Math.abs(Math.sin(turn));
  const turned = makeCanvas(base.width * cos + base.height * sin, base.width * sin + base.height * cos);
  const tctx = context2d(turned);
  tctx.translate(turned.width / 2, turned.height / 2);
  tctx.rotate(turn);
  tctx.drawImage(base, -base.width / 2, -base.height / 2);

  // ...then into page orientation, on a canvas of the bounds' size.
  const bounds = annotationBounds(record);
  const finalCanvas = makeCanvas((bounds[2] - bounds[0]) * k, (bounds[3] - bounds[1]) * k);
  const fctx = context2d(finalCanvas);
  fctx.translate(finalCanvas.width / 2, finalCanvas.height / 2);
  fctx.rotate((-n * Math.PI) / 180);
  fctx.drawImage(turned, -turned.width / 2, -turned.height / 2);
  return finalCanvas;
}

// ---- appearances by content -----------------------------------------------------------------------
// A record that only moved draws the same image: appearances are cached by the record with its rect
// moved to the origin (four decimals), up to 120 of them; a full cache is emptied before the next.

const CACHE_LIMIT = 120;
const cache = new Map<string, Promise<Uint8Array>>();

export function appearanceKey(record: AnnotationRecord): string {
  const r4 = (v: number) => Math.round(v * 10000) / 10000;
  const [x1, y1, x2, y2] = record.rect;
  return JSON.stringify({ ...record, rect: [0, 0, r4(x2 - x1), r4(y2 - y1)] });
}

/** The appearance PNG of a record, from the cache when the same content was drawn before. */
export function cachedAppearance(record: AnnotationRecord): Promise<Uint8Array> {
  // A two-point line depends on its points relative to its box, which a move keeps.
  const keyed = record.linePoints
    ? {
        ...record,
        linePoints: record.linePoints.map(([x, y]) => [x - record.rect[0], y - record.rect[1]]) as AnnotationRecord['linePoints'],
      }
    : record;
  const key = appearanceKey(keyed);
  let hit = cache.get(key);
  if (!hit) {
    if (cache.size >= CACHE_LIMIT) cache.clear();
    hit = renderAnnotationImage(record, record.rect[2] - record.rect[0], record.rect[3] - record.rect[1]);
    cache.set(key, hit);
    hit.catch(() => cache.delete(key));
  }
  return hit;
}

/** A renderer for the writer that takes cached appearances. */
export const cachedRenderer = (record: AnnotationRecord): Promise<Uint8Array> => cachedAppearance(record);

export function pngDataUrl(png: Uint8Array): string {
  let bin = '';
  const CHUNK = 0x8000;
  for (let i = 0; i < png.length; i += CHUNK) bin += String.fromCharCode(...png.subarray(i, i + CHUNK));
  return 'data:image/png;base64,' + btoa(bin);
}
