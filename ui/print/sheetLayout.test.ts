import { describe, expect, it } from 'vitest';
import { pagesToPrint, placePageInCell, previewCells, previewSheets } from './sheetLayout';
import type { SheetLayout } from './printTypes';

describe('pagesToPrint', () => {
  it.each([
    // choice, range, count, current, reverse, expected
    ['all', '', 3, 1, false, [1, 2, 3]],
    ['all', '', 3, 1, true, [3, 2, 1]],
    ['current', '', 5, 4, false, [4]],
    ['current', '', 5, 9, false, [5]],
    ['current', '', 5, 0, false, [1]],
    ['range', '2, 1-3', 5, 1, false, [2, 1, 3]],
    ['range', ' 4 - 5 ,1', 5, 1, false, [4, 5, 1]],
    ['range', '1-3', 5, 1, true, [3, 2, 1]],
    ['range', '3-1', 5, 1, false, []],
    ['range', '1,,2', 5, 1, false, []],
    ['range', '', 5, 1, false, []],
    ['range', '0', 5, 1, false, []],
    ['range', '6', 5, 1, false, []],
    ['range', '2-6', 5, 1, false, []],
    ['range', '1-2-3', 5, 1, false, []],
    ['range', '1.5', 5, 1, false, []],
    ['range', 'a', 5, 1, false, []],
    ['all', '', 0, 1, false, []],
    ['all', '', 2.5, 1, false, []],
  ] as const)('%s %j of %d pages (current %d, reverse %s)', (choice, range, count, current, reverse, expected) => {
    expect(pagesToPrint(choice, range, count, current, reverse)).toEqual(expected);
  });
});

describe('previewSheets', () => {
  it.each([
    ['single', 2, [1, 2, 3], [[1], [2], [3]]],
    ['repeat', 2, [1, 2], [[1, 1], [2, 2]]],
    ['repeat', 4, [3], [[3, 3, 3, 3]]],
    ['multiple', 4, [1, 2, 3, 4, 5], [[1, 2, 3, 4], [5, null, null, null]]],
    ['multiple', 2, [3, 1], [[3, 1]]],
    ['multiple', 2, [], []],
  ] as const)('%s with %d slots', (mode, k, pages, expected) => {
    expect(previewSheets(pages, mode, k)).toEqual(expected);
  });
});

const A4: SheetLayout = { widthMm: 210, heightMm: 297, leftMm: 5, topMm: 6, printableWidthMm: 200, printableHeightMm: 284 };
const A4_LANDSCAPE: SheetLayout = { widthMm: 297, heightMm: 210, leftMm: 6, topMm: 5, printableWidthMm: 284, printableHeightMm: 200 };

describe('previewCells', () => {
  it('one slot fills the printable area', () => {
    expect(previewCells(1, A4)).toEqual([{ left: 5, top: 6, width: 200, height: 284 }]);
  });
  it('two slots sit one above the other on portrait paper, with a 4 mm gap', () => {
    expect(previewCells(2, A4)).toEqual([
      { left: 5, top: 6, width: 200, height: 140 },
      { left: 5, top: 150, width: 200, height: 140 },
    ]);
  });
  it('two slots sit side by side on landscape paper', () => {
    expect(previewCells(2, A4_LANDSCAPE)).toEqual([
      { left: 6, top: 5, width: 140, height: 200 },
      { left: 150, top: 5, width: 140, height: 200 },
    ]);
  });
  it('four slots make two columns and two rows, filled row by row', () => {
    const cells = previewCells(4, A4);
    expect(cells.map((c) => [c.left, c.top])).toEqual([
      [5, 6],
      [107, 6],
      [5, 150],
      [107, 150],
    ]);
    expect(cells[0].width).toBe(98);
    expect(cells[0].height).toBe(140);
  });
});

describe('placePageInCell', () => {
  const cell = { left: 10, top: 20, width: 100, height: 200 };
  // A 72 × 72 point page is 25.4 mm square.
  it.each([
    ['fit', 100, 100 / 25.4],
    ['actual', 100, 1],
    ['shrink', 100, 1],
    ['custom', 150, 1.5],
  ] as const)('%s (%d %%)', (scale, percent, factor) => {
    const placed = placePageInCell(72, 72, cell, scale, percent);
    expect(placed.factor).toBeCloseTo(factor, 10);
    expect(placed.width).toBeCloseTo(25.4 * factor, 10);
    expect(placed.left + placed.width / 2).toBeCloseTo(60, 10);
    expect(placed.top + placed.height / 2).toBeCloseTo(120, 10);
  });
  it('shrink makes an oversized page fit and may exceed the cell with actual size', () => {
    // 720 × 360 points = 254 × 127 mm.
    expect(placePageInCell(720, 360, cell, 'shrink', 100).factor).toBeCloseTo(100 / 254, 10);
    const actual = placePageInCell(720, 360, cell, 'actual', 100);
    expect(actual.left).toBeCloseTo(10 - (254 - 100) / 2, 10);
  });
});
