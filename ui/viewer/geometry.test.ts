import { describe, expect, it } from 'vitest';
import { canvasPixels, displayFactor, needsCrop, pixelRatioFor, renderRegion, stageBox } from './geometry';

describe('canvas limits and cropping', () => {
  it('crops a 3000 × 3000 pt page at zoom 2 on a screen of pixel ratio 2 to the view plus 256 px', () => {
    const view = { width: 3000 * 2 * 1.3, height: 3000 * 2 * 1.3 };
    expect(view.width).toBe(7800);
    const ratio = pixelRatioFor(false, 2);
    expect(needsCrop(view, ratio)).toBe(true);
    const area = { left: 200, top: 100, width: 1000, height: 700 };
    // The stage is scrolled 3000 px down and 1000 px right of the area's corner.
    const stage = { left: 200 - 1000, top: 100 - 3000, width: view.width, height: view.height };
    const region = renderRegion(view, ratio, area, stage);
    expect(region).toEqual({ left: 1000 - 256, top: 3000 - 256, width: 1512, height: 1212, cropped: true });
    const px = canvasPixels(region, ratio);
    expect(px.ratio).toBe(2);
    expect([px.width, px.height]).toEqual([3024, 2424]);
  });

  it.each([
    // name, view, area offset into the page, expected left/top
    ['at the top left corner', { width: 9000, height: 9000 }, [0, 0], [0, 0]],
    ['beyond the far edges', { width: 9000, height: 9000 }, [8800, 8900], [9000 - 1512, 9000 - 1212]],
    ['a page narrower than the area', { width: 600, height: 20000 }, [0, 5000], [0, 5000 - 256]],
  ])('keeps the crop inside the page %s', (_, view, [dx, dy], [left, top]) => {
    const area = { left: 0, top: 0, width: 1000, height: 700 };
    const region = renderRegion(view, 1, area, { left: -dx, top: -dy, width: view.width, height: view.height });
    expect(region.cropped).toBe(true);
    expect([region.left, region.top]).toEqual([left, top]);
    expect(region.width).toBe(Math.min(view.width, 1512));
  });

  it('draws ordinary pages whole and lowers the ratio to stay within 8192 px and 16,000,000 px', () => {
    expect(renderRegion({ width: 800, height: 1000 }, 2, { left: 0, top: 0, width: 10, height: 10 }, { left: 0, top: 0, width: 800, height: 1000 })).toEqual({
      left: 0,
      top: 0,
      width: 800,
      height: 1000,
      cropped: false,
    });
    expect(needsCrop({ width: 4096, height: 100 }, 2)).toBe(false);
    expect(needsCrop({ width: 4097, height: 100 }, 2)).toBe(true);
    expect(needsCrop({ width: 2829, height: 2829 }, 2)).toBe(true); // 32 million device pixels
    const wide = canvasPixels({ width: 5000, height: 100 }, 2);
    expect(wide.width).toBeLessThanOrEqual(8192);
    const big = canvasPixels({ width: 3000, height: 3000 }, 2);
    expect(big.width * big.height).toBeLessThanOrEqual(16_000_000);
    expect(big.ratio).toBeLessThan(2);
  });

  it('takes the device pixel ratio for pages up to 2, and 1 for thumbnails', () => {
    expect(pixelRatioFor(false, 3)).toBe(2);
    expect(pixelRatioFor(false, 1.25)).toBe(1.25);
    expect(pixelRatioFor(true, 2)).toBe(1);
    expect(pixelRatioFor(false, NaN)).toBe(1);
  });

  it('fits thumbnails of very tall or wide pages into 114 × 160', () => {
    for (const size of [
      { width: 612, height: 792 },
      { width: 200, height: 5000 },
      { width: 5000, height: 200 },
    ]) {
      const box = stageBox(size, 1, true);
      expect(box.width).toBeLessThanOrEqual(114);
      expect(box.height).toBeLessThanOrEqual(160);
    }
    expect(displayFactor(1, { width: 300, height: 400 }, true)).toBe(0.22);
    expect(stageBox({ width: 612, height: 792 }, 1, false)).toEqual({ width: 796, height: 1030 });
    expect(stageBox({ width: 612, height: 792 }, 1, false, 700).width).toBe(700);
  });
});
