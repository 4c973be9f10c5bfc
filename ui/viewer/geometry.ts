// Sizes of page boxes and canvases: layout pixels per point, thumbnails, and the canvas limits with
// cropping of pages too large to draw whole.

/** Zoom scale 1 shows a page at 1.3 layout pixels per point. */
export const LAYOUT_PX_PER_PT = 1.3;
/** Thumbnails are drawn at this viewport scale and fit into 114 × 160 CSS pixels. */
export const THUMBNAIL_SCALE = 0.22;
export const THUMB_MAX_WIDTH = 114;
export const THUMB_MAX_HEIGHT = 160;

export const MAX_CANVAS_SIDE = 8192;
export const MAX_CANVAS_PIXELS = 16_000_000;
export const MAX_PIXEL_RATIO = 2;
/** Room rendered around the visible part of a cropped page, on every side. */
export const CROP_MARGIN = 256;

export interface Size {
  width: number;
  height: number;
}
export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The display factor of a stage: scale × 1.3 for pages; for thumbnails the factor that fits 114 × 160. */
export function displayFactor(scale: number, size: Size, thumbnail: boolean): number {
  if (thumbnail) return Math.min(THUMBNAIL_SCALE, THUMB_MAX_WIDTH / size.width, THUMB_MAX_HEIGHT / size.height);
  return scale * LAYOUT_PX_PER_PT;
}

/** The box of a stage in layout pixels: the fit width when given, else the page at its factor. */
export function stageBox(size: Size, scale: number, thumbnail: boolean, fitWidth?: number): Size {
  const factor = displayFactor(scale, size, thumbnail);
  return {
    width: fitWidth !== undefined && !thumbnail ? fitWidth : Math.ceil(size.width * factor),
    height: Math.ceil(size.height * factor),
  };
}

/** The pixel ratio of a page canvas: 1 for thumbnails, the device's ratio (at most 2) for pages. */
export function pixelRatioFor(thumbnail: boolean, deviceRatio: number): number {
  if (thumbnail) return 1;
  return Math.min(MAX_PIXEL_RATIO, deviceRatio > 0 && Number.isFinite(deviceRatio) ? deviceRatio : 1);
}

/** True when a page of this view size cannot be drawn whole within the canvas limits. */
export function needsCrop(view: Size, ratio: number): boolean {
  return view.width * view.height * ratio * ratio > MAX_CANVAS_PIXELS || view.width * ratio > MAX_CANVAS_SIDE || view.height * ratio > MAX_CANVAS_SIDE;
}

/**
 * The part of a page to draw: the whole page when it fits the limits, else the visible part plus
 * 256 px on every side. area and stage are the scroll area's and the stage's client rectangles.
 */
export function renderRegion(view: Size, ratio: number, area: Rect, stage: Rect): Rect & { cropped: boolean } {
  if (!needsCrop(view, ratio)) return { left: 0, top: 0, width: view.width, height: view.height, cropped: false };
  const width = Math.min(view.width, area.width + 2 * CROP_MARGIN);
  const height = Math.min(view.height, area.height + 2 * CROP_MARGIN);
  const left = Math.max(0, Math.min(view.width - width, area.left - stage.left - CROP_MARGIN));
  const top = Math.max(0, Math.min(view.height - height, area.top - stage.top - CROP_MARGIN));
  return { left, top, width, height, cropped: true };
}

/** The ratio actually used for a region, and the canvas's pixel size, both within the limits. */
export function canvasPixels(region: Size, ratio: number): { ratio: number; width: number; height: number } {
  const r = Math.min(
    ratio,
    MAX_CANVAS_SIDE / region.width,
    MAX_CANVAS_SIDE / region.height,
    Math.sqrt(MAX_CANVAS_PIXELS / (Math.ceil(region.width) * Math.ceil(region.height))),
  );
  return { ratio: r, width: Math.max(1, Math.ceil(region.width * r)), height: Math.max(1, Math.ceil(region.height * r)) };
}
