import { describe, expect, it } from 'vitest';
import { PREVIEW_CACHE_BYTES, PreviewCache } from './previewCache';

const sheet = (name: string, pixels: number) => ({ name, width: pixels, height: 1 });

describe('PreviewCache', () => {
  it('holds 24 MiB of pixels', () => {
    expect(PREVIEW_CACHE_BYTES).toBe(25_165_824);
  });

  it('evicts the least recently used sheets until a new one fits, and releases them', () => {
    const released: string[] = [];
    const cache = new PreviewCache<ReturnType<typeof sheet>>(400, (s) => released.push(s.name));
    expect(cache.put('a', sheet('a', 40))).toBe(true); // 160 bytes
    expect(cache.put('b', sheet('b', 40))).toBe(true);
    expect(cache.get('a')?.name).toBe('a'); // a is now the most recent
    expect(cache.put('c', sheet('c', 40))).toBe(true); // 480 > 400: b goes
    expect(released).toEqual(['b']);
    expect(cache.keys()).toEqual(['a', 'c']);
    expect(cache.bytes).toBe(320);
    expect(cache.get('b')).toBeUndefined();
  });

  it('keeps a sheet of exactly the budget and never one larger', () => {
    const released: string[] = [];
    const cache = new PreviewCache<ReturnType<typeof sheet>>(400, (s) => released.push(s.name));
    cache.put('a', sheet('a', 50));
    expect(cache.put('big', sheet('big', 101))).toBe(false);
    expect(cache.keys()).toEqual(['a']);
    expect(released).toEqual([]);
    expect(cache.put('full', sheet('full', 100))).toBe(true);
    expect(cache.keys()).toEqual(['full']);
    expect(released).toEqual(['a']);
  });

  it('replaces a sheet under the same key without counting it twice, and clear releases all', () => {
    const released: string[] = [];
    const cache = new PreviewCache<ReturnType<typeof sheet>>(400, (s) => released.push(s.name));
    cache.put('a', sheet('a1', 50));
    cache.put('a', sheet('a2', 50));
    expect(cache.bytes).toBe(200);
    cache.put('b', sheet('b', 50));
    cache.clear();
    expect(cache.bytes).toBe(0);
    expect(released.sort()).toEqual(['a2', 'b']);
  });
});
