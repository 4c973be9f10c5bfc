import { describe, expect, it } from 'vitest';
import { parsePageScope } from './pageScope';

describe('pages to rotate', () => {
  it.each([
    ['current', '', 4, 10, [4]],
    ['current', '', 40, 10, [10]],
    ['all', 'ignored', 1, 3, [1, 2, 3]],
    ['range', '2, 2-3', 1, 5, [2, 3]],
    ['range', ' 5 ,1 - 2', 1, 5, [1, 2, 5]],
    ['range', '3-3', 1, 5, [3]],
  ] as const)('%s "%s" (page %s of %s) gives %j', (scope, text, current, count, pages) => {
    expect(parsePageScope(scope, text, current, count)).toEqual(pages);
  });

  it.each([
    ['', 'Enter page numbers, for example 1-3,5.'],
    ['   ', 'Enter page numbers, for example 1-3,5.'],
    ['1-', 'Invalid page range. Use 1-3,5.'],
    ['a', 'Invalid page range. Use 1-3,5.'],
    ['1,,2', 'Invalid page range. Use 1-3,5.'],
    ['1.5', 'Invalid page range. Use 1-3,5.'],
    ['-2', 'Invalid page range. Use 1-3,5.'],
    ['3-1', 'Page numbers must be between 1 and 5.'],
    ['0', 'Page numbers must be between 1 and 5.'],
    ['4-6', 'Page numbers must be between 1 and 5.'],
  ])('range "%s" is refused with "%s"', (text, message) => {
    expect(() => parsePageScope('range', text, 1, 5)).toThrow(message);
  });
});
