import { describe, expect, it } from 'vitest';
import { mapNativeRegion, quarterTurn } from './regionMapping';

// A page whose viewport (own rotation only) is 400 × 600; a region of 100 × 50 at (40, 30) in the
// view, which is the page turned by the view rotation.
const W = 400;
const H = 600;

describe('mapping a view region onto the page', () => {
  it.each([
    // rotation, [x, y, w, h] in page pixels, output size
    [0, [40, 30, 100, 50], [100, 50]],
    [90, [30, H - 40 - 100, 50, 100], [50, 100]],
    [180, [W - 40 - 100, H - 30 - 50, 100, 50], [100, 50]],
    [270, [W - 30 - 50, 40, 50, 100], [50, 100]],
    [-90, [W - 30 - 50, 40, 50, 100], [50, 100]],
    [450, [30, H - 40 - 100, 50, 100], [50, 100]],
  ])('view rotation %i', (rotation, [x, y, w, h], [ow, oh]) => {
    const r = mapNativeRegion(rotation, { left: 40, top: 30, width: 100, height: 50 }, W, H, 2)!;
    expect(r.crop[0]).toBeCloseTo(x / W, 12);
    expect(r.crop[1]).toBeCloseTo(y / H, 12);
    expect(r.crop[2]).toBeCloseTo(w / W, 12);
    expect(r.crop[3]).toBeCloseTo(h / H, 12);
    expect([r.outputWidth, r.outputHeight]).toEqual([ow, oh]);
    expect([r.deviceWidth, r.deviceHeight]).toEqual([ow * 2, oh * 2]);
  });

  it('maps the whole turned view to the whole page', () => {
    for (const rotation of [0, 90, 180, 270]) {
      const turned = rotation % 180 === 0;
      const r = mapNativeRegion(rotation, { left: 0, top: 0, width: turned ? W : H, height: turned ? H : W }, W, H, 1)!;
      expect(r.crop.map((v) => Math.round(v * 1e9) / 1e9)).toEqual([0, 0, 1, 1]);
      expect([r.outputWidth, r.outputHeight]).toEqual([W, H]);
    }
  });

  it('clamps crops into the page and rounds sizes up', () => {
    const r = mapNativeRegion(0, { left: 350.2, top: -20, width: 100.1, height: 40.5 }, W, H, 1.5)!;
    expect(r.crop[0]).toBeCloseTo(350.2 / W, 12);
    expect(r.crop[1]).toBe(0);
    expect(r.crop[0] + r.crop[2]).toBeCloseTo(1, 12);
    expect(r.crop[3]).toBeCloseTo(40.5 / H, 12);
    expect([r.outputWidth, r.outputHeight, r.deviceWidth, r.deviceHeight]).toEqual([101, 41, 152, 62]);
  });

  it.each([
    ['a region beyond the right edge (zero crop width)', 0, { left: 4200, top: 0, width: 50, height: 50 }, 1],
    ['a region of zero height', 0, { left: 0, top: 0, width: 50, height: 0 }, 1],
    ['a side above 8192 device pixels', 0, { left: 0, top: 0, width: 4097, height: 10 }, 2],
    ['more than 16,000,000 device pixels', 0, { left: 0, top: 0, width: 4001, height: 4000 }, 1],
    ['a rotation that is not a quarter turn', 45, { left: 0, top: 0, width: 10, height: 10 }, 1],
  ])('declines %s', (_name, rotation, region, ratio) => {
    expect(mapNativeRegion(rotation, region, 4200, 4200, ratio)).toBeNull();
  });

  it('accepts the limits themselves', () => {
    expect(mapNativeRegion(0, { left: 0, top: 0, width: 4096, height: 976 }, 8192, 8192, 2)?.deviceWidth).toBe(8192);
    expect(mapNativeRegion(0, { left: 0, top: 0, width: 4000, height: 4000 }, 8192, 8192, 1)?.deviceHeight).toBe(4000);
  });

  it('normalises rotations', () => {
    expect([0, 90, 180, 270, 360, -90, -180, 720 + 90, 30].map(quarterTurn)).toEqual([0, 90, 180, 270, 0, 270, 180, 90, null]);
  });
});
