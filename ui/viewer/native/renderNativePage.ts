// One native image: from the cache, shared with a render of the same key in flight, or asked of
// the back-end (`render_native_reader`), decoded and cached. A closed session or an aborted signal
// fails with "NATIVE_READER_CANCELLED"; aborting the first requester cancels the back-end request.
// A whole page can also be asked for as a finished JPEG file made by the back-end, which is handed
// over as it comes: neither decoded nor cached.

import { invoke, toBytes } from '../../foundation/bridge';
import { nativeBitmaps, nativeCacheKey, type DecodedImage, type NativeBitmapEntry } from './bitmapCache';
import { FULL_CROP, type Crop, type ReaderHandle } from './readerHandle';

export const NATIVE_CANCELLED = 'NATIVE_READER_CANCELLED';

/**
 * How native images are decoded: the renderer draws pages opaque on white and writes no colour
 * profile, so neither premultiplying the alpha nor converting colours changes a pixel; leaving both
 * out takes close to a third off WebKit's decoding time of a page-sized image.
 */
export const NATIVE_DECODE_OPTIONS: ImageBitmapOptions = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };

/** PNG bytes to an image; the page decodes with createImageBitmap, unit tests with a stand-in. */
export const nativeImageDecoder = {
  decode(bytes: Uint8Array): Promise<DecodedImage> {
    return createImageBitmap(new Blob([bytes as BlobPart], { type: 'image/png' }), NATIVE_DECODE_OPTIONS);
  },
};

const inFlight = new Map<string, Promise<NativeBitmapEntry>>();

/** The number of renders in flight (for tests). */
export function nativeRendersInFlight(): number {
  return inFlight.size;
}

function newRequestId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (v) => v.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function renderNativePage(handle: ReaderHandle, page: number, width: number, height: number, crop: Crop, signal?: AbortSignal): Promise<NativeBitmapEntry> {
  if (handle.closed || signal?.aborted) return Promise.reject(NATIVE_CANCELLED);
  const key = nativeCacheKey(handle.token, page, width, height, crop);
  const cached = nativeBitmaps.get(key);
  if (cached) return Promise.resolve(cached);
  const running = inFlight.get(key);
  if (running) return running;
  const job = requestImage(handle, key, page, width, height, crop, signal);
  inFlight.set(key, job);
  const forget = () => {
    if (inFlight.get(key) === job) inFlight.delete(key);
  };
  job.then(forget, forget);
  return job;
}

async function requestImage(handle: ReaderHandle, key: string, page: number, width: number, height: number, crop: Crop, signal?: AbortSignal): Promise<NativeBitmapEntry> {
  const bytes = await renderOnce(handle, { page, width, height, crop }, undefined, signal);
  const bitmap = await nativeImageDecoder.decode(bytes);
  if (handle.closed || signal?.aborted) {
    bitmap.close();
    throw NATIVE_CANCELLED;
  }
  return nativeBitmaps.add(key, { token: handle.token, page, width, height, crop, bitmap });
}

/** A whole page (its own rotation applied) as the bytes of a JPEG file of width × height pixels. */
export function renderNativeFile(handle: ReaderHandle, page: number, width: number, height: number, quality: number, signal?: AbortSignal): Promise<Uint8Array> {
  if (handle.closed || signal?.aborted) return Promise.reject(NATIVE_CANCELLED);
  return renderOnce(handle, { page, width, height, crop: [...FULL_CROP] }, { format: 'jpeg', quality }, signal);
}

/** One `render_native_reader` call, cancelled at the back-end when the signal aborts; its answer's bytes. */
async function renderOnce(
  handle: ReaderHandle,
  region: { page: number; width: number; height: number; crop: Crop },
  image: { format: 'jpeg'; quality: number } | undefined,
  signal?: AbortSignal,
): Promise<Uint8Array> {
  const requestId = newRequestId();
  const onAbort = () => {
    invoke('cancel_native_reader', { requestId }).catch(() => {});
  };
  signal?.addEventListener('abort', onAbort, { once: true });
  try {
    const request = { token: handle.token, requestId, page: region.page, width: region.width, height: region.height, crop: [...region.crop] };
    const answer = await invoke('render_native_reader', image ? { request, image } : { request });
    if (handle.closed || signal?.aborted) throw NATIVE_CANCELLED;
    return toBytes(answer);
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}
