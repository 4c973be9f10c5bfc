// Zoom levels, zoom steps and the fit formulas of the page view.

import { LAYOUT_PX_PER_PT, type Size } from './geometry';

export const ZOOM_LEVELS: readonly number[] = [0.0833, 0.125, 0.25, 0.3333, 0.5, 0.6667, 0.75, 1, 1.25, 1.5, 2, 3, 4, 6, 8, 12, 16, 32, 64];
export const MIN_ZOOM = ZOOM_LEVELS[0];
export const MAX_ZOOM = ZOOM_LEVELS[ZOOM_LEVELS.length - 1];
/** Room the page stack keeps beside (64 px across) and above and below (48 px) a fitted page. */
const FIT_SIDES = 64;
const FIT_ENDS = 48;
const MIN_FIT_SCALE = 0.2;

export type ZoomMode = 'manual' | 'width' | 'page';

/** A manual zoom clamped into the levels' range. */
export function clampZoom(z: number): number {
  if (!Number.isFinite(z)) return 1;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
}

/** The next level above (direction +1) or below (−1) the base, or null when there is none. */
export function stepZoomLevel(base: number, direction: 1 | -1): number | null {
  if (direction > 0) return ZOOM_LEVELS.find((z) => z > base + 0.001) ?? null;
  for (let i = ZOOM_LEVELS.length - 1; i >= 0; i--) if (ZOOM_LEVELS[i] < base - 0.001) return ZOOM_LEVELS[i];
  return null;
}

/** The scale of the view in a mode, for the scroll area's size and the first page's size in points. */
export function scaleFor(mode: ZoomMode, zoom: number | undefined, viewport: Size, firstPage: Size): number {
  if (mode === 'width') return Math.max(MIN_FIT_SCALE, (viewport.width - FIT_SIDES) / (firstPage.width * LAYOUT_PX_PER_PT));
  if (mode === 'page') {
    return Math.max(
      MIN_FIT_SCALE,
      Math.min((viewport.width - FIT_SIDES) / (firstPage.width * LAYOUT_PX_PER_PT), (viewport.height - FIT_ENDS) / (firstPage.height * LAYOUT_PX_PER_PT)),
    );
  }
  return zoom ?? 1;
}

/** The box width every stage gets in mode "width". */
export function fitWidthFor(viewport: Size): number {
  return Math.max(1, Math.floor(viewport.width - FIT_SIDES));
}

/** The scale of a page of its own width when its box must be fitWidth wide. */
export function fitScale(fitWidth: number, pageWidth: number): number {
  return fitWidth / (pageWidth * LAYOUT_PX_PER_PT);
}

/** A zoom as the ribbon shows it: a percentage rounded to two decimals. */
export function zoomPercent(z: number): string {
  return `${Math.round(z * 100 * 100) / 100}%`;
}
