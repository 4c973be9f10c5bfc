// Signature images: cropping a drawn or uploaded signature to its ink, rendering a typed name, and
// the list of signatures saved on this device.

import { readSavedSignatures, writeSavedSignatures, type SavedSignature } from '../../foundation/storage';
import { context2d, makeCanvas } from '../appearance';

export type { SavedSignature };

export const CREATE_FIRST = 'Create a signature first.';
export const ENTER_NAME = 'Enter your name.';
export const NAME_TOO_LONG = 'Name is too long.';
export const STORE_FAILED = 'Unable to save signatures on this device. Remove an old signature or turn off saving.';

export interface CroppedSignature {
  data: string;
  width: number;
  height: number;
}

/** The canvas cut to its ink (alpha above 15) plus 6 pixels on each side, as a PNG data address. */
export function cropSignature(canvas: HTMLCanvasElement): CroppedSignature {
  const { width, height } = canvas;
  const pixels = context2d(canvas).getImageData(0, 0, width, height).data;
  let left = width;
  let top = height;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < height; y++) {
    const row = y * width * 4;
    for (let x = 0; x < width; x++) {
      if (pixels[row + x * 4 + 3] > 15) {
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        bottom = y;
      }
    }
  }
  if (right < 0) throw new Error(CREATE_FIRST);
  left = Math.max(0, left - 6);
  top = Math.max(0, top - 6);
  right = Math.min(width - 1, right + 6);
  bottom = Math.min(height - 1, bottom + 6);
  const out = makeCanvas(right - left + 1, bottom - top + 1);
  context2d(out).drawImage(canvas, left, top, out.width, out.height, 0, 0, out.width, out.height);
  return { data: out.toDataURL('image/png'), width: out.width, height: out.height };
}

/** A typed name drawn in a font family and colour, cropped to its ink. */
export async function renderTypedSignature(text: string, family: string, colour: string): Promise<CroppedSignature> {
  if (text.trim() === '') throw new Error(ENTER_NAME);
  const font = `48px "${family.replace(/["\\]/g, '')}"`;
  if (document.fonts?.load) await document.fonts.load(font, text);
  const canvas = makeCanvas(1600, 180);
  const ctx = context2d(canvas);
  ctx.font = font;
  if (ctx.measureText(text).width > 1550) throw new Error(NAME_TOO_LONG);
  ctx.fillStyle = colour;
  ctx.textBaseline = 'middle';
  ctx.fillText(text, 20, 90);
  return cropSignature(canvas);
}

/** The saved signatures: complete entries only, at most 20. */
export function loadSavedSignatures(): SavedSignature[] {
  try {
    return readSavedSignatures();
  } catch {
    return [];
  }
}

/** Stores the list; more than 20 fails with "You can save up to 20 signatures.". */
export function storeSavedSignatures(list: SavedSignature[]): void {
  writeSavedSignatures(list);
}
