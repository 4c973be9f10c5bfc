// The text layout of a page for the office writers: positioned text runs from pdf.js and from the
// program's own text annotations, and (on request) the images painted on the page.

import { listPageAnnotations } from '../../annotations/annotationStore';
import { pdfjs, type PDFDocumentProxy, type PDFPageProxy, type PageViewport } from '../../document/pdfjs';
import { throwIfCancelled } from '../shared/cancellation';
import { encodeCanvas, makeCanvas, MAX_EXPORT_PIXELS, releaseCanvas } from './canvasImages';
import { exportFontFamily, groupTextRows, xmlSafeText, type TextCell, type TextRow } from './textCells';

export interface PageImage {
  /** PNG. */
  bytes: Uint8Array;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PageTextLayout {
  /** The page size in points at the page's rotation. */
  width: number;
  height: number;
  cells: TextCell[];
  rows: TextRow[];
  images: PageImage[];
}

type Matrix = [number, number, number, number, number, number];
const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

/** How long a shared image may take to arrive before it is left out. */
export const IMAGE_WAIT_MS = 5000;

function multiply(m: readonly number[], n: readonly number[]): Matrix {
  return pdfjs.Util.transform(m as Matrix, n as Matrix) as Matrix;
}

interface TextItemLike {
  str?: string;
  transform?: number[];
  width?: number;
  fontName?: string;
}

function textCells(items: readonly TextItemLike[], styles: Record<string, { fontFamily?: string }>, viewport: PageViewport): TextCell[] {
  const cells: TextCell[] = [];
  for (const item of items) {
    if (typeof item.str !== 'string' || item.str.trim() === '' || !item.transform) continue;
    const m = multiply(viewport.transform, item.transform);
    const height = Math.max(4, Math.hypot(m[2], m[3]));
    const fontName = item.fontName ?? '';
    cells.push({
      text: xmlSafeText(item.str),
      x: m[4],
      y: m[5] - 0.8 * height,
      width: Math.max(item.width ?? 0, 1),
      height,
      font: exportFontFamily(styles[fontName]?.fontFamily, item.str),
      bold: /bold/i.test(fontName),
      italic: /italic|oblique/i.test(fontName),
      angle: (Math.atan2(m[1], m[0]) * 180) / Math.PI,
    });
  }
  return cells;
}

async function annotationCells(pdf: PDFDocumentProxy, bytes: Uint8Array, pageNumber: number, viewport: PageViewport): Promise<TextCell[]> {
  const records = await listPageAnnotations(pdf, bytes, pageNumber);
  const cells: TextCell[] = [];
  for (const record of records) {
    if (record.kind !== 'text' || !record.text) continue;
    const [x1, y1, x2, y2] = viewport.convertToViewportRectangle(record.rect);
    cells.push({
      text: xmlSafeText(record.text),
      x: Math.min(x1, x2),
      y: Math.min(y1, y2),
      width: Math.abs(x2 - x1),
      height: record.style.size,
      font: xmlSafeText(record.style.font),
      bold: record.style.bold,
      italic: record.style.italic,
      angle: record.rotation ?? 0,
    });
  }
  return cells;
}

interface ImageObjectLike {
  width?: number;
  height?: number;
  kind?: number;
  data?: Uint8Array | Uint8ClampedArray;
  bitmap?: CanvasImageSource;
}

/** An image object of pdf.js as PNG bytes; nothing when it is missing, too large or cannot be drawn. */
export async function imageObjectToPng(image: ImageObjectLike | null | undefined): Promise<Uint8Array | null> {
  if (!image || !image.width || !image.height) return null;
  const { width, height } = image;
  if (width * height > MAX_EXPORT_PIXELS) return null;
  const canvas = makeCanvas(width, height);
  try {
    const context = canvas.getContext('2d');
    if (!context) return null;
    if (image.bitmap) {
      context.drawImage(image.bitmap, 0, 0);
    } else {
      const data = image.data;
      if (!data) return null;
      const rgba = context.createImageData(width, height);
      const out = rgba.data;
      const pixels = width * height;
      if (image.kind === pdfjs.ImageKind.RGBA_32BPP) {
        out.set(data.subarray(0, pixels * 4));
      } else if (image.kind === pdfjs.ImageKind.RGB_24BPP) {
        for (let i = 0, j = 0; i < pixels; i++, j += 3) {
          out[i * 4] = data[j];
          out[i * 4 + 1] = data[j + 1];
          out[i * 4 + 2] = data[j + 2];
          out[i * 4 + 3] = 255;
        }
      } else {
        const rowBytes = (width + 7) >> 3;
        for (let y = 0; y < height; y++) {
          for (let x = 0; x < width; x++) {
            const bit = (data[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
            const v = bit ? 255 : 0;
            const k = (y * width + x) * 4;
            out[k] = out[k + 1] = out[k + 2] = v;
            out[k + 3] = 255;
          }
        }
      }
      context.putImageData(rgba, 0, 0);
    }
    return await encodeCanvas(canvas, 'image/png');
  } catch {
    return null;
  } finally {
    releaseCanvas(canvas);
  }
}

function waitForObject(objs: { get(id: string, callback: (data: unknown) => void): unknown }, id: string): Promise<unknown> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), IMAGE_WAIT_MS);
    try {
      objs.get(id, (data) => {
        clearTimeout(timer);
        resolve(data);
      });
    } catch {
      clearTimeout(timer);
      resolve(null);
    }
  });
}

function unitSquareBox(m: Matrix): { x: number; y: number; width: number; height: number } {
  const corners = [
    [0, 0],
    [1, 0],
    [0, 1],
    [1, 1],
  ].map(([u, v]) => [m[0] * u + m[2] * v + m[4], m[1] * u + m[3] * v + m[5]]);
  const xs = corners.map((c) => c[0]);
  const ys = corners.map((c) => c[1]);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

async function pageImages(page: PDFPageProxy, viewport: PageViewport, signal?: AbortSignal): Promise<PageImage[]> {
  const OPS = pdfjs.OPS;
  const list = await page.getOperatorList();
  const images: PageImage[] = [];
  let current: Matrix = [...IDENTITY];
  const stack: Matrix[] = [];
  let inAnnotation = 0;
  for (let i = 0; i < list.fnArray.length; i++) {
    throwIfCancelled(signal);
    const fn = list.fnArray[i];
    const args = list.argsArray[i] as unknown[];
    if (fn === OPS.beginAnnotation) {
      inAnnotation++;
      continue;
    }
    if (fn === OPS.endAnnotation) {
      inAnnotation = Math.max(0, inAnnotation - 1);
      continue;
    }
    if (inAnnotation > 0) continue;
    switch (fn) {
      case OPS.save:
        stack.push([...current]);
        break;
      case OPS.restore:
        current = stack.pop() ?? [...IDENTITY];
        break;
      case OPS.transform:
        current = multiply(current, args as number[]);
        break;
      case OPS.paintFormXObjectBegin: {
        stack.push([...current]);
        const matrix = args?.[0] as number[] | null | undefined;
        if (Array.isArray(matrix) || ArrayBuffer.isView(matrix)) current = multiply(current, Array.from(matrix as ArrayLike<number>));
        break;
      }
      case OPS.paintFormXObjectEnd: {
        const top = stack.pop();
        if (top) current = top;
        break;
      }
      case OPS.paintImageXObject:
      case OPS.paintInlineImageXObject: {
        let object: unknown = args?.[0];
        if (typeof object === 'string') {
          const objs = (object.startsWith('g_') ? page.commonObjs : page.objs) as unknown as { get(id: string, cb: (d: unknown) => void): unknown };
          object = await waitForObject(objs, object);
        }
        throwIfCancelled(signal);
        const png = await imageObjectToPng(object as ImageObjectLike | null);
        if (png) images.push({ bytes: png, ...unitSquareBox(multiply(viewport.transform, current)) });
        break;
      }
      default:
        break;
    }
  }
  return images;
}

/** The positioned text (and, with includeImages, the images) of a page (1-based). */
export async function extractTextCells(
  pdf: PDFDocumentProxy,
  pageNumber: number,
  bytes: Uint8Array,
  signal: AbortSignal | undefined,
  includeImages: boolean,
): Promise<PageTextLayout> {
  throwIfCancelled(signal);
  const page = await pdf.getPage(pageNumber);
  const viewport = page.getViewport({ scale: 1 });
  const content = await page.getTextContent();
  const cells = textCells(content.items as TextItemLike[], content.styles as Record<string, { fontFamily?: string }>, viewport);
  cells.push(...(await annotationCells(pdf, bytes, pageNumber, viewport)));
  const images = includeImages ? await pageImages(page, viewport, signal) : [];
  return { width: viewport.width, height: viewport.height, cells, rows: groupTextRows(cells), images };
}
