import { describe, expect, it } from 'vitest';
import { undoImagePredictor } from './predictor';

const bytes = (...values: number[]) => Uint8Array.from(values);

describe('undoImagePredictor', () => {
  it('predictor 1 (or none) returns the very samples', () => {
    const samples = bytes(1, 2, 3);
    expect(undoImagePredictor(samples, 3, 1, 1, undefined)).toBe(samples);
    expect(undoImagePredictor(samples, 3, 1, 1, { Predictor: 1, Columns: 99 })).toBe(samples);
  });

  it.each([
    // name, width, height, components, predictor, encoded, decoded
    ['TIFF, grey, wraps at 256', 3, 2, 1, 2, [10, 250, 10, 5, 1, 1], [10, 4, 14, 5, 6, 7]],
    ['TIFF, RGB adds the pixel to the left', 2, 1, 3, [2][0], [1, 2, 3, 10, 20, 30], [1, 2, 3, 11, 22, 33]],
    ['PNG None', 2, 1, 1, 10, [0, 7, 9], [7, 9]],
    ['PNG Sub', 3, 1, 1, 11, [1, 5, 5, 255], [5, 10, 9]],
    ['PNG Up (zeros above the first row)', 2, 2, 1, 12, [2, 3, 4, 2, 1, 1], [3, 4, 4, 5]],
    ['PNG Average floors the mean', 2, 2, 1, 13, [0, 10, 20, 3, 1, 1], [10, 20, 6, 14]],
    ['PNG Paeth picks left, up or upper-left', 2, 2, 1, 14, [0, 10, 20, 4, 1, 1], [10, 20, 11, 21]],
    ['PNG per-row filters, RGB distance of one pixel', 2, 1, 3, 15, [1, 1, 2, 3, 1, 1, 1], [1, 2, 3, 2, 3, 4]],
  ])('%s', (_, width, height, components, predictor, encoded, decoded) => {
    const out = undoImagePredictor(Uint8Array.from(encoded), width, height, components, { Predictor: predictor, Columns: width, Colors: components, BitsPerComponent: 8 });
    expect(Array.from(out)).toEqual(decoded);
  });

  it('Paeth resolves ties in the order left, up, upper-left', () => {
    // Row 2, first pixel: left 0, up 10, upper-left 0 → p = 10, nearest is up (10).
    // Row 2, second pixel: left = decoded first (10), up 10, upper-left 10 → p = 10, tie of all three: left.
    const out = undoImagePredictor(bytes(0, 10, 10, 4, 0, 5), 2, 2, 1, { Predictor: 14, Columns: 2 });
    expect(Array.from(out)).toEqual([10, 10, 10, 15]);
  });

  it.each([
    ['16 bits per component', { Predictor: 12, Columns: 2, BitsPerComponent: 16 }, bytes(0, 0, 0), 'Unsupported image predictor'],
    ['Columns other than the width', { Predictor: 12, Columns: 3 }, bytes(0, 0, 0), 'Unsupported image predictor'],
    ['Colors other than the components', { Predictor: 2, Columns: 2, Colors: 3 }, bytes(0, 0), 'Unsupported image predictor'],
    ['an unknown predictor', { Predictor: 5, Columns: 2 }, bytes(0, 0), 'Unsupported image predictor'],
    ['PNG rows of the wrong length', { Predictor: 10, Columns: 2 }, bytes(0, 1), 'Unsupported image predictor'],
    ['a PNG filter byte above 4', { Predictor: 10, Columns: 2 }, bytes(5, 1, 2), 'Invalid PNG filter'],
    ['TIFF samples of the wrong count', { Predictor: 2, Columns: 2 }, bytes(1, 2, 3), 'Invalid TIFF prediction'],
  ])('%s fails', (_, parameters, samples, message) => {
    expect(() => undoImagePredictor(samples, 2, 1, 1, parameters)).toThrow(message);
  });
});
