// Re-encoding images as JPEG with the page's own image facilities: a JPEG, or raw samples kept at
// their size as image data, made into an image bitmap of the target size, drawn onto a white canvas
// of that size and encoded at the level's quality; raw samples to be made smaller are averaged down
// to the target size in the page and encoded. Canvases are released (set to zero size) right after use.
// A cancel ends a call at once with the cancelled error: the engine's decoding and encoding cannot be
// stopped, so what they answer afterwards is freed unused.

import { throwIfCancelled, unlessCancelled } from '../shared/cancellation';
import { areaScaleToRgba } from './areaScale';

export interface ImageCodec {
  /** A JPEG image (its bytes) scaled to the target size and encoded as JPEG; the signal cancels it. */
  jpegFromJpeg(jpeg: Uint8Array, width: number, height: number, quality: number, signal?: AbortSignal): Promise<Uint8Array>;
  /** 8-bit grey (1) or RGB (3) samples of width × height scaled to the target size and encoded as JPEG; the signal cancels it. */
  jpegFromSamples(samples: Uint8Array, components: 1 | 3, sourceWidth: number, sourceHeight: number, width: number, height: number, quality: number, signal?: AbortSignal): Promise<Uint8Array>;
}

type AnyCanvas = OffscreenCanvas | HTMLCanvasElement;
type Context2D = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

function makeCanvas(width: number, height: number): AnyCanvas {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function context(canvas: AnyCanvas): Context2D {
  const ctx = canvas.getContext('2d') as Context2D | null;
  if (!ctx) throw new Error('Canvas 2D context unavailable');
  return ctx;
}

function release(canvas: AnyCanvas): void {
  canvas.width = 0;
  canvas.height = 0;
}

async function encodeJpeg(canvas: AnyCanvas, quality: number, signal: AbortSignal | undefined): Promise<Uint8Array> {
  let encoding: Promise<Blob | null>;
  if ('convertToBlob' in canvas) encoding = canvas.convertToBlob({ type: 'image/jpeg', quality });
  else encoding = new Promise<Blob | null>((resolve) => (canvas as HTMLCanvasElement).toBlob(resolve, 'image/jpeg', quality));
  const blob = await unlessCancelled(encoding, signal);
  if (!blob || blob.type !== 'image/jpeg') throw new Error('JPEG encoding is unavailable');
  return new Uint8Array(await unlessCancelled(blob.arrayBuffer(), signal));
}

/** Draws the source scaled onto a white canvas of the target size and encodes it. */
async function scaledJpeg(source: CanvasImageSource, width: number, height: number, quality: number, signal: AbortSignal | undefined): Promise<Uint8Array> {
  const target = makeCanvas(width, height);
  try {
    const ctx = context(target);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, width, height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(source, 0, 0, width, height);
    return await encodeJpeg(target, quality, signal);
  } finally {
    release(target);
  }
}

/**
 * An image bitmap of the source at the target size. The browser scales while it decodes (a JPEG
 * can be decoded straight at a fraction of its size), which is much faster than drawing a full-size
 * picture scaled; where the options are not honoured the bitmap comes at full size and the draw
 * onto the target canvas scales it.
 */
function scaledBitmap(source: Blob | ImageData, width: number, height: number, signal: AbortSignal | undefined): Promise<ImageBitmap> {
  throwIfCancelled(signal);
  return unlessCancelled(createImageBitmap(source, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' }), signal, (late) => late.close());
}

/** 8-bit grey (1) or RGB (3) samples as opaque RGBA image data. */
function imageData(samples: Uint8Array, components: 1 | 3, width: number, height: number): ImageData {
  const count = width * height;
  const rgba = new Uint8ClampedArray(count * 4);
  // Four bytes at a time: little-endian words with the alpha byte set.
  const words = new Uint32Array(rgba.buffer);
  if (components === 3) {
    for (let i = 0, s = 0; i < count; i++, s += 3) words[i] = 0xff000000 | (samples[s + 2] << 16) | (samples[s + 1] << 8) | samples[s];
  } else {
    for (let i = 0; i < count; i++) words[i] = 0xff000000 | (samples[i] * 0x010101);
  }
  return new ImageData(rgba, width, height);
}

export const browserImageCodec: ImageCodec = {
  async jpegFromJpeg(jpeg, width, height, quality, signal) {
    const bitmap = await scaledBitmap(new Blob([jpeg as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' }), width, height, signal);
    try {
      return await scaledJpeg(bitmap, width, height, quality, signal);
    } finally {
      bitmap.close();
    }
  },

  async jpegFromSamples(samples, components, sourceWidth, sourceHeight, width, height, quality, signal) {
    throwIfCancelled(signal);
    if (width < sourceWidth || height < sourceHeight) {
      // Averaged down in one pass straight to the target size, then encoded as it stands.
      const target = makeCanvas(width, height);
      try {
        context(target).putImageData(new ImageData(areaScaleToRgba(samples, components, sourceWidth, sourceHeight, width, height), width, height), 0, 0);
        return await encodeJpeg(target, quality, signal);
      } finally {
        release(target);
      }
    }
    const bitmap = await scaledBitmap(imageData(samples, components, sourceWidth, sourceHeight), width, height, signal);
    try {
      return await scaledJpeg(bitmap, width, height, quality, signal);
    } finally {
      bitmap.close();
    }
  },
};
