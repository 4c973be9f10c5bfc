import { describe, expect, it } from 'vitest';
import { NATIVE_CACHE_BUDGET, NativeBitmapCache, nativeCacheKey, type DecodedImage } from './bitmapCache';
import type { Crop } from './readerHandle';

class FakeImage implements DecodedImage {
  closed = false;
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
  close() {
    this.closed = true;
  }
}

const FULL: Crop = [0, 0, 1, 1];
const item = (token: string, page: number, image: FakeImage, crop: Crop = FULL) => ({ token, page, width: image.width, height: image.height, crop, bitmap: image });

describe('native bitmap cache', () => {
  it('keys on token, page, size and the crop in rounded billionths', () => {
    expect(nativeCacheKey('t', 2, 100, 50, [0.1, 0.25, 0.5, 1 / 3])).toBe('["t",2,100,50,[100000000,250000000,500000000,333333333]]');
    // Values that differ below a billionth share a key; a billionth apart they do not.
    expect(nativeCacheKey('t', 1, 1, 1, [0.1 + 1e-12, 0, 1, 1])).toBe(nativeCacheKey('t', 1, 1, 1, [0.1, 0, 1, 1]));
    expect(nativeCacheKey('t', 1, 1, 1, [0.1 + 1e-9, 0, 1, 1])).not.toBe(nativeCacheKey('t', 1, 1, 1, [0.1, 0, 1, 1]));
  });

  it('holds exactly its budget and evicts the oldest, releasing their images', () => {
    expect(NATIVE_CACHE_BUDGET).toBe(64 * 1024 * 1024);
    const cache = new NativeBitmapCache<FakeImage>();
    // Four images of 16 MiB each fill the budget exactly.
    const images = [0, 1, 2, 3].map(() => new FakeImage(2048, 2048));
    images.forEach((img, i) => cache.add(`k${i}`, item('a', i + 1, img)));
    expect(cache.cost).toBe(NATIVE_CACHE_BUDGET);
    expect(images.some((i) => i.closed)).toBe(false);
    // A hit makes k0 the newest; one more pixel then evicts k1 (now the oldest), not k0.
    expect(cache.get('k0')?.bitmap).toBe(images[0]);
    const extra = new FakeImage(1, 1);
    cache.add('k4', item('a', 5, extra));
    expect(cache.keys()).toEqual(['k2', 'k3', 'k0', 'k4']);
    expect(images[1].closed).toBe(true);
    expect(cache.cost).toBe(3 * 2048 * 2048 * 4 + 4);
  });

  it('keeps the existing entry under a key and releases the newcomer', () => {
    const cache = new NativeBitmapCache<FakeImage>(1000);
    const first = new FakeImage(5, 5);
    const second = new FakeImage(5, 5);
    cache.add('k', item('a', 1, first));
    const kept = cache.add('k', item('a', 1, second));
    expect(kept.bitmap).toBe(first);
    expect(second.closed).toBe(true);
    expect(first.closed).toBe(false);
    expect(cache.cost).toBe(100);
  });

  it('finds the smallest larger whole-page image of the same session and page', () => {
    const cache = new NativeBitmapCache<FakeImage>();
    const big = new FakeImage(1920, 2400);
    const mid = new FakeImage(1000, 1250);
    const cropped = new FakeImage(1000, 1250);
    cache.add('big', item('a', 1, big));
    cache.add('mid', item('a', 1, mid));
    cache.add('crop', item('a', 1, cropped, [0, 0, 0.5, 0.5]));
    cache.add('other', item('b', 1, new FakeImage(3000, 3000)));
    expect(cache.findFullPage('a', 1, 900, 1100)?.bitmap).toBe(mid);
    expect(cache.findFullPage('a', 1, 1001, 1100)?.bitmap).toBe(big);
    expect(cache.findFullPage('a', 1, 1921, 10)).toBeUndefined();
    expect(cache.findFullPage('a', 2, 10, 10)).toBeUndefined();
    // The hit is moved to the newest end.
    expect(cache.keys().at(-1)).toBe('big');
  });

  it('evicts the images of exactly one session; a prefix of its token empties nothing else', () => {
    const cache = new NativeBitmapCache<FakeImage>();
    const mine = new FakeImage(2, 2);
    const other = new FakeImage(2, 2);
    cache.add('1', item('abc', 1, mine));
    cache.add('2', item('abcd', 1, other));
    cache.evictToken('');
    cache.evictToken('ab');
    expect(cache.size).toBe(2);
    cache.evictToken('abc');
    expect(cache.keys()).toEqual(['2']);
    expect(mine.closed).toBe(true);
    expect(other.closed).toBe(false);
    expect(cache.cost).toBe(16);
  });
});
