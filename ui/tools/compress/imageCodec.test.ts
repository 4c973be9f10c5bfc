// The page's image codec under a cancel: the engine's decoding and encoding (stood in for here,
// as the test runs outside a browser) never answer by themselves, so a call ends only because the
// cancel stops it; what the engine answers later is freed.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserImageCodec } from './imageCodec';

/** A promise settled from outside. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

interface Engine {
  decoding: ReturnType<typeof deferred<{ close: () => void }>> | null;
  encoding: ReturnType<typeof deferred<Blob>> | null;
  bitmaps: Array<{ close: ReturnType<typeof vi.fn> }>;
  canvases: Array<{ width: number; height: number }>;
}

/** Stands in for the engine: decoding answers at once unless held, encoding is always held. */
function engine(holdDecoding: boolean): Engine {
  const state: Engine = { decoding: null, encoding: null, bitmaps: [], canvases: [] };
  const bitmap = () => {
    const made = { close: vi.fn() };
    state.bitmaps.push(made);
    return made;
  };
  vi.stubGlobal('createImageBitmap', () => {
    if (!holdDecoding) return Promise.resolve(bitmap());
    state.decoding = deferred();
    return state.decoding.promise;
  });
  vi.stubGlobal(
    'OffscreenCanvas',
    class {
      constructor(public width: number, public height: number) {
        state.canvases.push(this);
      }
      getContext() {
        return { fillRect() {}, drawImage() {}, putImageData() {}, fillStyle: '', imageSmoothingEnabled: false, imageSmoothingQuality: 'low' };
      }
      convertToBlob() {
        state.encoding = deferred();
        return state.encoding.promise;
      }
    },
  );
  vi.stubGlobal(
    'ImageData',
    class {
      constructor(public data: Uint8ClampedArray, public width: number, public height: number) {}
    },
  );
  return state;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('browserImageCodec cancelled', () => {
  it.each([
    ['a JPEG while it is decoded', true, (signal: AbortSignal) => browserImageCodec.jpegFromJpeg(new Uint8Array([0xff, 0xd8]), 8, 8, 0.7, signal)],
    ['a JPEG while it is encoded', false, (signal: AbortSignal) => browserImageCodec.jpegFromJpeg(new Uint8Array([0xff, 0xd8]), 8, 8, 0.7, signal)],
    ['samples kept at their size while they are encoded', false, (signal: AbortSignal) => browserImageCodec.jpegFromSamples(new Uint8Array(16), 1, 4, 4, 4, 4, 0.7, signal)],
    ['samples made smaller while they are encoded', false, (signal: AbortSignal) => browserImageCodec.jpegFromSamples(new Uint8Array(48), 3, 4, 4, 2, 2, 0.7, signal)],
  ] as const)('%s ends with the cancellation at once and frees what the engine made', async (_, holdDecoding, call) => {
    const state = engine(holdDecoding);
    const controller = new AbortController();
    const result = call(controller.signal);
    result.catch(() => {});
    await vi.waitFor(() => expect(holdDecoding ? state.decoding : state.encoding).not.toBeNull());
    controller.abort();
    await expect(result).rejects.toMatchObject({ name: 'AbortError' });
    // The engine answers only now: the late picture is freed, every canvas was released.
    if (holdDecoding) {
      state.decoding!.resolve({ close: vi.fn() });
      const late = await state.decoding!.promise;
      await vi.waitFor(() => expect(late.close).toHaveBeenCalled());
      expect(state.canvases).toEqual([]);
    } else {
      state.encoding!.resolve(new Blob([new Uint8Array(4)], { type: 'image/jpeg' }));
      for (const bitmap of state.bitmaps) expect(bitmap.close).toHaveBeenCalled();
      expect(state.canvases.map((c) => [c.width, c.height])).toEqual(state.canvases.map(() => [0, 0]));
    }
  });

  it('a call under a signal set already does no work', async () => {
    const state = engine(false);
    const controller = new AbortController();
    controller.abort();
    await expect(browserImageCodec.jpegFromJpeg(new Uint8Array(2), 8, 8, 0.7, controller.signal)).rejects.toMatchObject({ name: 'AbortError' });
    await expect(browserImageCodec.jpegFromSamples(new Uint8Array(16), 1, 4, 4, 2, 2, 0.7, controller.signal)).rejects.toMatchObject({ name: 'AbortError' });
    expect([state.bitmaps, state.canvases]).toEqual([[], []]);
  });

  it('answers the encoded JPEG when nothing cancels', async () => {
    const state = engine(false);
    const result = browserImageCodec.jpegFromJpeg(new Uint8Array(2), 8, 8, 0.7, new AbortController().signal);
    await vi.waitFor(() => expect(state.encoding).not.toBeNull());
    state.encoding!.resolve(new Blob([new Uint8Array([1, 2, 3])], { type: 'image/jpeg' }));
    expect(await result).toEqual(new Uint8Array([1, 2, 3]));
  });
});
