// The page's own markup: the formatting of one mark, the record of one mark, its geometry, and the
// check that a record read from a file is one the page can draw.

import { ANNOTATION_KINDS, type AnnotationKind, type AnnotationRecord, type AnnotationStyle, type PageEdits, type PdfRect, type Point } from '../../foundation/annotationTypes';

// The record types live with the document types that carry them; the annotation code reads them here.
export { ANNOTATION_KINDS };
export type { AnnotationKind, AnnotationRecord, AnnotationStyle, PageEdits, PdfRect, Point };

export const DEFAULT_ANNOTATION_STYLE: AnnotationStyle = {
  blur: 2,
  font: 'Arial',
  size: 12,
  color: '#222222',
  bold: false,
  italic: false,
  underline: false,
  align: 'left',
  opacity: 0.4,
  shape: 'rectangle',
  stroke: 2,
  fill: 'none',
};

export const PNG_DATA_PREFIX = 'data:image/png;base64,';

/** True when any page of the edits holds a record. */
export function hasEditRecords(edits: PageEdits | undefined): boolean {
  return !!edits && Object.values(edits).some((list) => list.length > 0);
}

/** Pages of an edits map in ascending order, as numbers. */
export function editedPages(edits: PageEdits | undefined): number[] {
  if (!edits) return [];
  return Object.keys(edits)
    .map(Number)
    .filter((n) => Number.isInteger(n) && n >= 1);
}

/** The axis-aligned box of the record's rect turned by its rotation about the rect's centre. */
export function annotationBounds(record: Pick<AnnotationRecord, 'rect' | 'rotation'>): PdfRect {
  const [x1, y1, x2, y2] = record.rect;
  const w = x2 - x1;
  const h = y2 - y1;
  const turn = ((record.rotation ?? 0) * Math.PI) / 180;
  const c = Math.abs(Math.cos(turn));
  const s = Math.abs(Math.sin(turn));
  const bw = w * c + h * s;
  const bh = w * s + h * c;
  const cx = (x1 + x2) / 2;
  const cy = (y1 + y2) / 2;
  return [cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2];
}

/** A line or arrow in its two-point form: unturned, the points kept, the box around them widened. */
export function toLineRecord(record: AnnotationRecord, start: Point, end: Point): AnnotationRecord {
  const pad = Math.max(8, 2 * record.style.stroke);
  return {
    ...record,
    rotation: 0,
    linePoints: [
      [start[0], start[1]],
      [end[0], end[1]],
    ],
    rect: [Math.min(start[0], end[0]) - pad, Math.min(start[1], end[1]) - pad, Math.max(start[0], end[0]) + pad, Math.max(start[1], end[1]) + pad],
  };
}

/** Angle in degrees reduced into 0..359. */
export function normaliseAngle(angle: number): number {
  return ((Math.round(angle) % 360) + 360) % 360;
}

// ---- records read from files ---------------------------------------------------------------------
// A record comes back from a file that anyone may have written. It is taken only when every field
// has a type and range the renderer and the editor can handle; anything else is skipped.

/** Longest text of a record (text boxes, notes, highlighted text, signature names). */
export const MAX_TEXT_LENGTH = 100_000;
/** Largest image (signature or blurred cut-out) a record may carry, as data address text. */
export const MAX_IMAGE_DATA_LENGTH = 48 * 1024 * 1024;
/** The most pixels an image of a record may declare (the signature dialog takes no larger image). */
export const MAX_IMAGE_PIXELS = 20_000_000;
/** Coordinates beyond this are no page of any PDF reader (the format's own limit is 14,400 units). */
const MAX_COORDINATE = 1_000_000;
const MAX_ID_LENGTH = 200;
const MAX_FONT_LENGTH = 200;
const MAX_COLOUR_LENGTH = 64;
const COLOUR_TEXT = /^(#[0-9a-f]{3,8}|[a-z]+|(rgb|rgba|hsl|hsla)\([0-9.,%\s/-]+\))$/i;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const coordinate = (v: unknown): v is number => finite(v) && Math.abs(v) <= MAX_COORDINATE;

function point(v: unknown): Point | null {
  return Array.isArray(v) && v.length === 2 && coordinate(v[0]) && coordinate(v[1]) ? [v[0], v[1]] : null;
}

function fraction(v: unknown): Point | null {
  return Array.isArray(v) && v.length === 2 && finite(v[0]) && finite(v[1]) && v[0] >= 0 && v[0] <= 1 && v[1] >= 0 && v[1] <= 1 ? [v[0], v[1]] : null;
}

function colour(v: unknown, allowNone: boolean): string | null {
  if (typeof v !== 'string' || v.length > MAX_COLOUR_LENGTH) return null;
  if (allowNone && v === 'none') return v;
  return COLOUR_TEXT.test(v.trim()) ? v : null;
}

/** The style of a stored record: missing fields take their defaults, wrong ones reject the record. */
export function checkStyle(value: unknown): AnnotationStyle | null {
  if (value === undefined) return { ...DEFAULT_ANNOTATION_STYLE };
  if (!isObject(value)) return null;
  const out: AnnotationStyle = { ...DEFAULT_ANNOTATION_STYLE };
  const has = (k: keyof AnnotationStyle) => value[k] !== undefined;
  if (has('blur')) {
    if (!finite(value.blur) || value.blur < 0 || value.blur > 1000) return null;
    out.blur = value.blur;
  }
  if (has('font')) {
    if (typeof value.font !== 'string' || value.font.length > MAX_FONT_LENGTH || /["\\\n\r]/.test(value.font)) return null;
    out.font = value.font;
  }
  if (has('size')) {
    if (!finite(value.size) || value.size <= 0 || value.size > 1000) return null;
    out.size = value.size;
  }
  if (has('color')) {
    const c = colour(value.color, false);
    if (c === null) return null;
    out.color = c;
  }
  for (const k of ['bold', 'italic', 'underline'] as const) {
    if (has(k)) {
      if (typeof value[k] !== 'boolean') return null;
      out[k] = value[k] as boolean;
    }
  }
  if (has('align')) {
    if (value.align !== 'left' && value.align !== 'center' && value.align !== 'right') return null;
    out.align = value.align;
  }
  if (has('opacity')) {
    if (!finite(value.opacity) || value.opacity < 0 || value.opacity > 1) return null;
    out.opacity = value.opacity;
  }
  if (has('shape')) {
    if (!['rectangle', 'ellipse', 'line', 'arrow'].includes(value.shape as string)) return null;
    out.shape = value.shape as AnnotationStyle['shape'];
  }
  if (has('stroke')) {
    if (!finite(value.stroke) || value.stroke < 0 || value.stroke > 1000) return null;
    out.stroke = value.stroke;
  }
  if (has('fill')) {
    const f = colour(value.fill, true);
    if (f === null) return null;
    out.fill = f;
  }
  return out;
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/**
 * The pixel size a PNG declares in its header chunk, read from the first 24 bytes of its base64
 * text; null when those do not start a PNG (signature, then the header chunk) or a side is zero.
 */
export function pngSize(base64: string): { width: number; height: number } | null {
  let head: Uint8Array;
  try {
    const text = atob(base64.slice(0, 32));
    head = Uint8Array.from(text, (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
  if (head.length < 24 || PNG_SIGNATURE.some((b, i) => head[i] !== b)) return null;
  if (String.fromCharCode(...head.subarray(12, 16)) !== 'IHDR') return null;
  const view = new DataView(head.buffer);
  const width = view.getUint32(16);
  const height = view.getUint32(20);
  return width > 0 && height > 0 ? { width, height } : null;
}

/**
 * The record a parsed `ZarvoAnnotation` value stands for, or null when it is not one the page can
 * draw: an unknown kind, a rectangle that is not four finite numbers in order, a style value out of
 * range, an over-long text or image, an image declaring more than 20 megapixels, or a field of the wrong type.
 */
export function checkRecord(value: unknown): AnnotationRecord | null {
  if (!isObject(value)) return null;
  const { id, kind, rect, text } = value;
  if (typeof id !== 'string' || id.length === 0 || id.length > MAX_ID_LENGTH) return null;
  if (typeof kind !== 'string' || !(ANNOTATION_KINDS as readonly string[]).includes(kind)) return null;
  if (!Array.isArray(rect) || rect.length !== 4 || !rect.every(coordinate)) return null;
  const [x1, y1, x2, y2] = rect as number[];
  if (!(x1 < x2 && y1 < y2)) return null;
  if (text !== undefined && (typeof text !== 'string' || text.length > MAX_TEXT_LENGTH)) return null;
  const angle = value.angle === undefined ? 0 : value.angle;
  if (angle !== 0 && angle !== 90 && angle !== 180 && angle !== 270) return null;
  const style = checkStyle(value.style);
  if (!style) return null;
  const record: AnnotationRecord = { id, kind: kind as AnnotationKind, rect: [x1, y1, x2, y2], angle, text: (text as string | undefined) ?? '', style };
  if (value.rotation !== undefined) {
    if (!finite(value.rotation) || Math.abs(value.rotation) > 3600) return null;
    record.rotation = value.rotation;
  }
  if (value.linePoints !== undefined) {
    const lp = value.linePoints;
    const a = Array.isArray(lp) && lp.length === 2 ? point(lp[0]) : null;
    const b = Array.isArray(lp) && lp.length === 2 ? point(lp[1]) : null;
    if (!a || !b) return null;
    record.linePoints = [a, b];
  }
  for (const k of ['lineStart', 'lineEnd'] as const) {
    if (value[k] !== undefined) {
      const f = fraction(value[k]);
      if (!f) return null;
      record[k] = f;
    }
  }
  for (const k of ['reverseX', 'reverseY'] as const) {
    if (value[k] !== undefined) {
      if (typeof value[k] !== 'boolean') return null;
      record[k] = value[k] as boolean;
    }
  }
  if (value.imageData !== undefined) {
    const data = value.imageData;
    if (typeof data !== 'string' || !data.startsWith(PNG_DATA_PREFIX) || data.length > MAX_IMAGE_DATA_LENGTH) return null;
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(data.slice(PNG_DATA_PREFIX.length))) return null;
    // A small file can declare a huge picture: its size is checked before anything decodes it.
    const size = pngSize(data.slice(PNG_DATA_PREFIX.length));
    if (!size || size.width * size.height > MAX_IMAGE_PIXELS) return null;
    record.imageData = data;
  }
  if (value.signatureRotation !== undefined) {
    if (!finite(value.signatureRotation) || Math.abs(value.signatureRotation) > 3600) return null;
    record.signatureRotation = value.signatureRotation;
  }
  return record;
}
