// Reading an uploaded signature image: its type and length, then the picture size its header
// declares, all before anything decodes it, so a small file that declares a huge picture costs
// nothing; the decoded size is checked again.

import { MAX_IMAGE_PIXELS } from '../../document/records/model';

export const MAX_IMAGE_BYTES = 15 * 1024 * 1024;
export const WRONG_IMAGE = 'Choose a PNG or JPG under 15 MB.';
export const IMAGE_TOO_LARGE = 'Image must be under 20 megapixels.';

/** An error of the page shown with "Error: " before it, as the image checks are. */
export class SignatureImageError extends Error {}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// JPEG start-of-frame markers: every SOFn but the DHT (C4), JPG (C8) and DAC (CC) markers.
const JPEG_FRAME = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

/** The width and height a PNG or JPEG header declares, or null when the bytes declare none. */
export function declaredImageSize(bytes: Uint8Array): { width: number; height: number } | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length >= 24 && PNG_SIGNATURE.every((b, i) => bytes[i] === b)) {
    if (String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR') return null;
    return { width: view.getUint32(16), height: view.getUint32(20) };
  }
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  let at = 2;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    if (marker === 0xff) {
      at++; // fill byte
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2; // markers without a length
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return null; // image end or scan data before any frame
    const length = view.getUint16(at + 2);
    if (length < 2) return null;
    if (JPEG_FRAME.has(marker)) {
      if (at + 9 > bytes.length) return null;
      return { width: view.getUint16(at + 7), height: view.getUint16(at + 5) };
    }
    at += 2 + length;
  }
  return null;
}

/**
 * The image of a chosen file, decoded. Refuses a file that is no PNG or JPEG or is longer than
 * 15 MiB, and a picture of more than 20,000,000 pixels: by its declared size before decoding, and
 * by its decoded size after.
 */
export async function readSignatureImage(file: Blob, decode: (file: Blob) => Promise<ImageBitmap> = (f) => createImageBitmap(f)): Promise<ImageBitmap> {
  if ((file.type !== 'image/png' && file.type !== 'image/jpeg') || file.size > MAX_IMAGE_BYTES) throw new SignatureImageError(WRONG_IMAGE);
  // A JPEG header may carry long metadata before its frame; the first 256 KiB hold it in practice.
  const head = new Uint8Array(await file.slice(0, 256 * 1024).arrayBuffer());
  const declared = declaredImageSize(head);
  if (declared && declared.width * declared.height > MAX_IMAGE_PIXELS) throw new SignatureImageError(IMAGE_TOO_LARGE);
  const bitmap = await decode(file);
  if (bitmap.width * bitmap.height > MAX_IMAGE_PIXELS) {
    bitmap.close();
    throw new SignatureImageError(IMAGE_TOO_LARGE);
  }
  return bitmap;
}
