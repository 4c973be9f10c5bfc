import { describe, expect, it } from 'vitest';
import { CHOOSE_A_PAGE, INVALID_RANGES, OUTSIDE_DOCUMENT, parsePageRanges } from './pageRanges';

describe('parsePageRanges', () => {
  it.each([
    ['1-3, 5', 10, [1, 2, 3, 5]],
    ['2 - 4', 10, [2, 3, 4]],
    [' 7 ', 10, [7]],
    ['3,1-2,3', 3, [3, 1, 2, 3]],
    ['1-1', 1, [1]],
    ['10-10,1', 10, [10, 1]],
  ])('%j of %i pages gives %j', (text, count, pages) => {
    expect(parsePageRanges(text, count)).toEqual(pages);
  });

  it.each([
    ['', CHOOSE_A_PAGE],
    ['  \t ', CHOOSE_A_PAGE],
    ['1,,2', INVALID_RANGES],
    ['1-', INVALID_RANGES],
    ['-3', INVALID_RANGES],
    ['a', INVALID_RANGES],
    ['1-2-3', INVALID_RANGES],
    ['1.5', INVALID_RANGES],
    ['1,', INVALID_RANGES],
    ['0', OUTSIDE_DOCUMENT],
    ['11', OUTSIDE_DOCUMENT],
    ['4-2', OUTSIDE_DOCUMENT],
    ['9-11', OUTSIDE_DOCUMENT],
    ['99999999999999999999', OUTSIDE_DOCUMENT],
  ])('%j of 10 pages fails with %j', (text, message) => {
    expect(() => parsePageRanges(text, 10)).toThrow(message);
  });

  it('reports the first fault of the text, in piece order', () => {
    expect(() => parsePageRanges('0, x', 5)).toThrow(OUTSIDE_DOCUMENT);
    expect(() => parsePageRanges('x, 0', 5)).toThrow(INVALID_RANGES);
  });
});
