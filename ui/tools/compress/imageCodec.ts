// Re-encoding images as JPEG with the page's own image facilities: a JPEG decoded as an image
// bitmap, or raw samples put on a canvas, drawn scaled onto a canvas of the target size and
// encoded at the level's quality. Canvases are released (set to zero size) right after use.

export interface ImageCodec {
  /** A JPEG image (its bytes) scaled to the target size and encoded as JPEG. */
  jpegFromJpeg(jpeg: Uint8Array, width: number, height: number, quality: number, signal?: AbortSignal): Promise<Uint8Array>;
  /** 8-bit grey (1) or RGB (3) samples of width × height scaled to the target size and encoded as JPEG. */
  jpegFromSamples(samples: Uint8Array, components: 1 | 3, sourceWidth: number, sourceHeight: number, width: number, height: number, quality: number): Promise<Uint8Array>;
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

async function encodeJpeg(canvas: AnyCanvas, quality: number): Promise<Uint8Array> {
  let blob: Blob | null;
  if ('convertToBlob' in canvas) blob = await canvas.convertToBlob({ type: 'image/jpeg', quality });
  else blob = await new Promise<Blob | null>((resolve) => (canvas as HTMLCanvasElement).toBlob(resolve, 'image/jpeg', quality));
  if (!blob || blob.type !== 'image/jpeg') throw new Error('JPEG encoding is unavailable');
  return new Uint8Array(await blob.arrayBuffer());
}

/** Draws the source scaled onto a white canvas of the target size and encodes it. */
async function scaledJpeg(source: CanvasImageSource, width: number, height: number, quality: number): Promise<Uint8Array> {
  const target = makeCanvas(width, height);
  try {
    const ctx = context(target);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, width, height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(source, 0, 0, width, height);
    return await encodeJpeg(target, quality);
  } finally {
    release(target);
  }
}

export const browserImageCodec: ImageCodec = {
  async jpegFromJpeg(jpeg, width, height, quality) {
    const bitmap = await createImageBitmap(new Blob([jpeg as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' }));
    try {
      return await scaledJpeg(bitmap, width, height, quality);
    } finally {
      bitmap.close();
    }
  },

  async jpegFromSamples(samples, components, sourceWidth, sourceHeight, width, height, quality) {
    const full = makeCanvas(sourceWidth, sourceHeight);
    try {
      const ctx = context(full);
      const image = ctx.createImageData(sourceWidth, sourceHeight);
      const rgba = image.data;
      const count = sourceWidth * sourceHeight;
      if (components === 3) {
        for (let i = 0, s = 0, d = 0; i < count; i++, s += 3, d += 4) {
          rgba[d] = samples[s];
          rgba[d + 1] = samples[s + 1];
          rgba[d + 2] = samples[s + 2];
          rgba[d + 3] = 255;
        }
      } else {
        for (let i = 0, d = 0; i < count; i++, d += 4) {
          const v = samples[i];
          rgba[d] = v;
          rgba[d + 1] = v;
          rgba[d + 2] = v;
          rgba[d + 3] = 255;
        }
      }
      ctx.putImageData(image, 0, 0);
      return await scaledJpeg(full, width, height, quality);
    } finally {
      release(full);
    }
  },
};
