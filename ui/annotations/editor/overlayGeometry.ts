// The arithmetic of the editor overlay in view pixels: snapping, boxes kept on the page, resizing a
// turned box along its own sides, turning, and the placement box of a signature.

import type { Point } from '../../document/records/model';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Movement under this many view pixels on an axis snaps a line onto the other axis. */
export const SNAP_PX = 6;
/** A drag of this many view pixels or less draws nothing. */
export const DRAW_THRESHOLD_PX = 5;
/** A move, resize or turn starts after the pointer has travelled more than this. */
export const MOVE_THRESHOLD_PX = 3;
export const MIN_RESIZE_PX = 12;

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The end point snapped onto the horizontal or vertical through the start, when asked or nearly so. */
export function snapEnd(start: Point, end: Point, shift: boolean): Point {
  const dx = end[0] - start[0];
  const dy = end[1] - start[1];
  if (!shift && Math.abs(dx) >= SNAP_PX && Math.abs(dy) >= SNAP_PX) return end;
  return Math.abs(dx) >= Math.abs(dy) ? [end[0], start[1]] : [start[0], end[1]];
}

/** Start and end fractions (0, 0.5 or 1 per axis) of a line drawn from a to b. */
export function lineFractions(a: Point, b: Point): { lineStart: Point; lineEnd: Point } {
  const f = (d: number): [number, number] => (d > 0 ? [0, 1] : d < 0 ? [1, 0] : [0.5, 0.5]);
  const [sx, ex] = f(b[0] - a[0]);
  const [sy, ey] = f(b[1] - a[1]);
  return { lineStart: [sx, sy], lineEnd: [ex, ey] };
}

/** A box moved by (dx, dy) and kept inside a layer of width × height. */
export function movedBox(box: Box, dx: number, dy: number, width: number, height: number): Box {
  return {
    ...box,
    left: clamp(box.left + dx, 0, Math.max(0, width - box.width)),
    top: clamp(box.top + dy, 0, Math.max(0, height - box.height)),
  };
}

/** p turned by `degrees` clockwise (on screen) about c. */
export function turnPoint(p: Point, c: Point, degrees: number): Point {
  const t = (degrees * Math.PI) / 180;
  const dx = p[0] - c[0];
  const dy = p[1] - c[1];
  return [c[0] + dx * Math.cos(t) - dy * Math.sin(t), c[1] + dx * Math.sin(t) + dy * Math.cos(t)];
}

/**
 * The box resized by the pointer: the top-left corner stays; the pointer is turned back by the
 * box's rotation about its centre first; sides are at least 12 pixels and end within the layer.
 * With an aspect ratio (signatures) the box keeps it, its width limited so its height fits too.
 */
export function resizedBox(box: Box, pointer: Point, rotation: number, width: number, height: number, aspect?: number): Box {
  const centre: Point = [box.left + box.width / 2, box.top + box.height / 2];
  const p = turnPoint(pointer, centre, -rotation);
  const maxW = Math.max(MIN_RESIZE_PX, width - box.left);
  const maxH = Math.max(MIN_RESIZE_PX, height - box.top);
  let w = clamp(p[0] - box.left, MIN_RESIZE_PX, maxW);
  let h = clamp(p[1] - box.top, MIN_RESIZE_PX, maxH);
  if (aspect && aspect > 0) {
    w = Math.min(w, maxH * aspect);
    h = w / aspect;
  }
  return { left: box.left, top: box.top, width: w, height: h };
}

/** Degrees into -180..180, rounded to 0.1. */
export function normaliseTurn(degrees: number): number {
  let d = ((degrees % 360) + 360) % 360;
  if (d > 180) d -= 360;
  return Math.round(d * 10) / 10;
}

/** The rotation after a turn drag: pointer angle about the centre now minus at the press, plus the old rotation. */
export function turnedRotation(centre: Point, press: Point, pointer: Point, rotation: number): number {
  const angle = (p: Point) => (Math.atan2(p[1] - centre[1], p[0] - centre[0]) * 180) / Math.PI;
  return normaliseTurn(angle(pointer) - angle(press) + rotation);
}

/**
 * Where a signature of w × h pixels is placed: at most 220 pixels wide (and within the layer), its
 * aspect kept, the top-left corner at the pointer, moved left or up as needed to stay on the page.
 */
export function signatureBox(pointer: Point, imageWidth: number, imageHeight: number, width: number, height: number): Box {
  const w = Math.min(220, width, (height * imageWidth) / imageHeight);
  const h = (w * imageHeight) / imageWidth;
  return { left: clamp(pointer[0], 0, Math.max(0, width - w)), top: clamp(pointer[1], 0, Math.max(0, height - h)), width: w, height: h };
}

/** The box of a new text or note: from the press point, cut at the layer's right and bottom edges. */
export function textBox(pointer: Point, boxWidth: number, boxHeight: number, width: number, height: number): Box {
  return { left: pointer[0], top: pointer[1], width: Math.max(1, Math.min(boxWidth, width - pointer[0])), height: Math.max(1, Math.min(boxHeight, height - pointer[1])) };
}

/** Rectangles of one text line: those overlapping mostly in height and touching sideways become one. */
export function mergeLineRects(rects: Box[]): Box[] {
  const sorted = [...rects].sort((a, b) => a.top - b.top || a.left - b.left);
  const out: Box[] = [];
  for (const r of sorted) {
    const same = out.find((o) => {
      const overlap = Math.min(o.top + o.height, r.top + r.height) - Math.max(o.top, r.top);
      const sideways = r.left <= o.left + o.width + 2 && o.left <= r.left + r.width + 2;
      return overlap > 0.5 * Math.min(o.height, r.height) && sideways;
    });
    if (!same) {
      out.push({ ...r });
      continue;
    }
    const left = Math.min(same.left, r.left);
    const top = Math.min(same.top, r.top);
    same.width = Math.max(same.left + same.width, r.left + r.width) - left;
    same.height = Math.max(same.top + same.height, r.top + r.height) - top;
    same.left = left;
    same.top = top;
  }
  return out;
}
