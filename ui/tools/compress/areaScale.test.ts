import { describe, expect, it } from 'vitest';
import { areaScaleToRgba } from './areaScale';

/** The RGB (or grey) part of each RGBA pixel, and whether every alpha is 255. */
function pixels(rgba: Uint8ClampedArray, grey: boolean): { values: number[][]; opaque: boolean } {
  const values: number[][] = [];
  let opaque = true;
  for (let d = 0; d < rgba.length; d += 4) {
    values.push(grey ? [rgba[d]] : [rgba[d], rgba[d + 1], rgba[d + 2]]);
    if (grey) expect([rgba[d + 1], rgba[d + 2]]).toEqual([rgba[d], rgba[d]]);
    opaque &&= rgba[d + 3] === 255;
  }
  return { values, opaque };
}

describe('areaScaleToRgba', () => {
  it.each([
    {
      name: 'grey 4 x 2 to 2 x 1 averages each 2 x 2 block',
      samples: [0, 10, 100, 200, 20, 30, 50, 50],
      components: 1 as const,
      source: [4, 2],
      target: [2, 1],
      expected: [[15], [100]],
    },
    {
      name: 'RGB 3 x 1 to 2 x 1 splits the middle pixel between both',
      samples: [30, 0, 255, 60, 90, 0, 120, 0, 255],
      components: 3 as const,
      source: [3, 1],
      target: [2, 1],
      // (p0 + p1 / 2) / 1.5 and (p1 / 2 + p2) / 1.5
      expected: [
        [40, 30, 170],
        [100, 30, 170],
      ],
    },
    {
      name: 'grey 1 x 3 to 1 x 2 splits the middle row',
      samples: [0, 90, 180],
      components: 1 as const,
      source: [1, 3],
      target: [1, 2],
      expected: [[30], [150]],
    },
    {
      name: 'the same size keeps every sample',
      samples: [1, 2, 3, 4, 5, 6],
      components: 3 as const,
      source: [2, 1],
      target: [2, 1],
      expected: [
        [1, 2, 3],
        [4, 5, 6],
      ],
    },
  ])('$name', ({ samples, components, source, target, expected }) => {
    const rgba = areaScaleToRgba(Uint8Array.from(samples), components, source[0], source[1], target[0], target[1]);
    expect(rgba.length).toBe(target[0] * target[1] * 4);
    const { values, opaque } = pixels(rgba, components === 1);
    expect(values).toEqual(expected);
    expect(opaque).toBe(true);
  });

  it('keeps a flat picture flat at an uneven ratio, to the last row and column', () => {
    const rgba = areaScaleToRgba(new Uint8Array(97 * 61 * 3).fill(77), 3, 97, 61, 40, 25);
    const { values } = pixels(rgba, false);
    expect(values.length).toBe(40 * 25);
    expect(values.every((v) => v[0] === 77 && v[1] === 77 && v[2] === 77)).toBe(true);
  });

  it('refuses to make a picture larger', () => {
    expect(() => areaScaleToRgba(new Uint8Array(4), 1, 2, 2, 3, 2)).toThrow(/smaller/);
  });
});
