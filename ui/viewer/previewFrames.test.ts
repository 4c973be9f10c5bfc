import { describe, expect, it } from 'vitest';
import { frameKey, frameSize, objectNumber, PreviewFrameCache, type FrameCanvas } from './previewFrames';

const canvas = (width: number, height: number): FrameCanvas => ({ width, height });
const copy = (_: FrameCanvas, width: number, height: number) => canvas(width, height);
const MiB = 1024 * 1024;

describe('preview frame cache', () => {
  it('scales copies to at most 1200 px a side', () => {
    expect(frameSize(2400, 1000)).toEqual({ width: 1200, height: 500 });
    expect(frameSize(800, 600)).toEqual({ width: 800, height: 600 });
    expect(frameSize(100000, 10)).toEqual({ width: 1200, height: 1 });
  });

  it('evicts the oldest frames beyond 32 MiB, keeps hits fresh and frees evicted canvases', () => {
    const doc = {};
    // Each frame: 1200 × 1200 × 4 bytes = 5.49 MiB; five fit in 32 MiB, the sixth evicts the oldest.
    const stored: FrameCanvas[] = [];
    const cache = new PreviewFrameCache<FrameCanvas>((s, w, h) => {
      const c = copy(s, w, h);
      stored.push(c);
      return c;
    });
    for (let i = 0; i < 5; i++) cache.store(`k${i}`, doc, canvas(2400, 2400));
    expect(cache.usedBytes).toBe(5 * 1200 * 1200 * 4);
    expect(cache.get('k0')).toBe(stored[0]); // k0 becomes the newest
    cache.store('k5', doc, canvas(1200, 1200));
    expect(cache.keys()).toEqual(['k2', 'k3', 'k4', 'k0', 'k5']);
    expect(stored[1]).toEqual({ width: 0, height: 0 });
    expect(stored[0].width).toBe(1200);
    expect(cache.usedBytes).toBeLessThanOrEqual(32 * MiB);
  });

  it('replaces a key in place of its old frame and drops a document’s frames', () => {
    const cache = new PreviewFrameCache<FrameCanvas>(copy);
    const a = {};
    const b = {};
    cache.store('x', a, canvas(100, 100));
    const old = cache.get('x')!;
    cache.store('x', a, canvas(50, 50));
    expect(old).toEqual({ width: 0, height: 0 });
    expect(cache.usedBytes).toBe(50 * 50 * 4);
    cache.store('y', b, canvas(10, 10));
    cache.dropDocument(a);
    expect(cache.keys()).toEqual(['y']);
    expect(cache.usedBytes).toBe(400);
  });

  it('keys frames by document, page, rotation, query and backdrop numbers that are never reused', () => {
    const pdf = {};
    const other = {};
    const bytes = new Uint8Array(1);
    const n = objectNumber(pdf);
    expect(objectNumber(pdf)).toBe(n);
    expect(objectNumber(other)).not.toBe(n);
    expect(frameKey(pdf, 3, 90, 'abc')).toBe(JSON.stringify([n, 3, 90, 'abc', 0]));
    expect(frameKey(pdf, 3, 90, 'abc', bytes)).toBe(JSON.stringify([n, 3, 90, 'abc', objectNumber(bytes)]));
  });
});
