// Canvases for export images: making one within the pixel limit, encoding it, and letting it go.

/** Images decoded or rendered for export stay within this many pixels. */
export const MAX_EXPORT_PIXELS = 40_000_000;

export const IMAGE_ENCODING_FAILED = 'Image encoding failed.';

export function makeCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** Empties a canvas so that its memory goes at once. */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

/** The canvas encoded as PNG or JPEG (quality 0 to 1); fails with "Image encoding failed." when the encoder gives nothing. */
export async function encodeCanvas(canvas: HTMLCanvasElement, type: 'image/png' | 'image/jpeg', quality = 1): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob(resolve, type, quality);
    } catch {
      resolve(null);
    }
  });
  if (!blob || blob.size === 0) throw new Error(IMAGE_ENCODING_FAILED);
  return new Uint8Array(await blob.arrayBuffer());
}

/** The bytes as a data address ("data:" + type + ";base64,"). */
export function dataUrl(bytes: Uint8Array, type: string): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `data:${type};base64,${btoa(binary)}`;
}
