import { describe, expect, it } from 'vitest';
import { compressedNames, reductionPercent } from './compressionItem';
import { formatFileSize, targetImageSize } from './levels';

describe('compression figures and names', () => {
  it.each([
    [['report.pdf', 'Report.PDF', 'other.pdf', 'report.pdf'], ['report-compressed.pdf', 'Report-compressed-2.pdf', 'other-compressed.pdf', 'report-compressed-3.pdf']],
    [['a:b?.pdf', '.pdf', 'scan'], ['a_b_-compressed.pdf', 'document-compressed.pdf', 'scan-compressed.pdf']],
    [['x.pdf', 'x-compressed.pdf'], ['x-compressed.pdf', 'x-compressed-compressed.pdf']],
  ])('names %j save as %j', (names, expected) => {
    expect(compressedNames(names)).toEqual(expected);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.00 MB'],
    [5_500_000, '5.25 MB'],
  ])('%i bytes read %s', (n, text) => {
    expect(formatFileSize(n)).toBe(text);
  });

  it.each([
    [1000, 400, 60],
    [1000, 1000, 0],
    [1000, 995, 1],
    [0, 0, 0],
  ])('%i bytes to %i is %i%% smaller', (input, result, percent) => {
    expect(reductionPercent(input, result)).toBe(percent);
  });

  it.each([
    [4000, 3000, 1600, 1600, 1200],
    [4000, 3000, 3000, 3000, 2250],
    [3000, 4000, 900, 675, 900],
    [800, 600, 1600, 800, 600],
    [100000, 10, 1600, 1600, 1],
  ])('%i × %i at an edge of %i becomes %i × %i', (w, h, edge, tw, th) => {
    expect(targetImageSize(w, h, edge)).toEqual({ width: tw, height: th });
  });
});
