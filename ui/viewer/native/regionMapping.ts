// A region of the view (in view pixels, the view turned by the view rotation) mapped to the crop of
// the page in its own orientation that the native renderer draws, with the image sizes.

import { MAX_NATIVE_PIXELS, MAX_NATIVE_SIDE, type Crop } from './readerHandle';

export interface ViewRegion {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface NativeRegion {
  /** The view rotation, normalised to 0, 90, 180 or 270. */
  rotation: 0 | 90 | 180 | 270;
  /** [x, y, w, h] as fractions of the page in its own orientation. */
  crop: Crop;
  /** The mapped region's size in view pixels (page orientation). */
  outputWidth: number;
  outputHeight: number;
  /** The image size asked of the renderer. */
  deviceWidth: number;
  deviceHeight: number;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** A rotation in degrees as 0..359; null unless it is a quarter turn. */
export function quarterTurn(rotation: number): 0 | 90 | 180 | 270 | null {
  const r = (((Math.round(rotation) % 360) + 360) % 360) as number;
  return r === 0 || r === 90 || r === 180 || r === 270 ? r : null;
}

/**
 * Maps the view region through the view rotation onto the page's viewport of size w × h (the page
 * with its own rotation only). Null when the region cannot be drawn natively: a crop of zero width
 * or height, an image side above 8192 px or more than 16,000,000 pixels.
 */
export function mapNativeRegion(rotation: number, region: ViewRegion, w: number, h: number, pixelRatio: number): NativeRegion | null {
  const turn = quarterTurn(rotation);
  if (turn === null || !(w > 0) || !(h > 0)) return null;
  const { left, top, width, height } = region;
  let x: number;
  let y: number;
  let rw = width;
  let rh = height;
  switch (turn) {
    case 0:
      x = left;
      y = top;
      break;
    case 90:
      x = top;
      y = h - left - width;
      rw = height;
      rh = width;
      break;
    case 180:
      x = w - left - width;
      y = h - top - height;
      break;
    case 270:
      x = w - top - height;
      y = left;
      rw = height;
      rh = width;
      break;
  }
  const cx = clamp01(x / w);
  const cy = clamp01(y / h);
  const crop: Crop = [cx, cy, Math.min(1 - cx, clamp01(rw / w)), Math.min(1 - cy, clamp01(rh / h))];
  const outputWidth = Math.max(1, Math.ceil(rw));
  const outputHeight = Math.max(1, Math.ceil(rh));
  const ratio = pixelRatio > 0 && Number.isFinite(pixelRatio) ? pixelRatio : 1;
  const deviceWidth = Math.ceil(outputWidth * ratio);
  const deviceHeight = Math.ceil(outputHeight * ratio);
  if (!(crop[2] > 0) || !(crop[3] > 0)) return null;
  if (deviceWidth > MAX_NATIVE_SIDE || deviceHeight > MAX_NATIVE_SIDE || deviceWidth * deviceHeight > MAX_NATIVE_PIXELS) return null;
  return { rotation: turn, crop, outputWidth, outputHeight, deviceWidth, deviceHeight };
}
