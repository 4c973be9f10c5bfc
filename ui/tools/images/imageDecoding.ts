// Decoding images for the PDF builder with the orientation stored in them, and drawing them turned.

import { encodeCanvas, makeCanvas, MAX_EXPORT_PIXELS, releaseCanvas } from '../exports/canvasImages';
import { turnedSize } from './imageLayout';

export const INVALID_IMAGE = 'Invalid image.';
export const IMAGE_TOO_LARGE = 'Image is too large. Use an image under 40 megapixels.';

export interface DecodedImage {
  source: HTMLImageElement;
  width: number;
  height: number;
  release(): void;
}

function mimeOf(name: string): string {
  return /\.png$/i.test(name) ? 'image/png' : 'image/jpeg';
}

/**
 * Decodes the image; the browser applies the orientation stored in it (an upright width and height).
 * Fails with the given text when the image cannot be decoded or is empty.
 */
export async function decodeImage(bytes: Uint8Array, name: string, failure = INVALID_IMAGE): Promise<DecodedImage> {
  const url = URL.createObjectURL(new Blob([bytes.slice()], { type: mimeOf(name) }));
  const image = new Image();
  image.style.imageOrientation = 'from-image';
  try {
    image.src = url;
    await image.decode();
  } catch {
    URL.revokeObjectURL(url);
    throw new Error(failure);
  }
  const width = image.naturalWidth;
  const height = image.naturalHeight;
  if (!width || !height) {
    URL.revokeObjectURL(url);
    throw new Error(failure);
  }
  return { source: image, width, height, release: () => URL.revokeObjectURL(url) };
}

/** The image turned by its rotation (clockwise degrees) as PNG bytes with the canvas size. */
export async function turnedPng(image: DecodedImage, rotation: number): Promise<{ png: Uint8Array; width: number; height: number }> {
  const size = turnedSize(image.width, image.height, rotation);
  if (size.width * size.height > MAX_EXPORT_PIXELS) throw new Error(IMAGE_TOO_LARGE);
  const canvas = makeCanvas(size.width, size.height);
  try {
    const context = canvas.getContext('2d');
    if (!context) throw new Error('Image encoding failed.');
    context.translate(size.width / 2, size.height / 2);
    context.rotate((rotation * Math.PI) / 180);
    context.drawImage(image.source, -image.width / 2, -image.height / 2, image.width, image.height);
    return { png: await encodeCanvas(canvas, 'image/png'), width: size.width, height: size.height };
  } finally {
    releaseCanvas(canvas);
  }
}
