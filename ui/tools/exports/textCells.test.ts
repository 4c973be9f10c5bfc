import { describe, expect, it } from 'vitest';
import { exportFontFamily, groupTextRows, splitRowColumns, toSpreadsheetValue, xmlSafeText, type TextCell } from './textCells';
import { columnWidth, sheetNames } from './excelWriter';
import { tableRuns } from './wordWriter';
import { slidePlacement } from './powerPointWriter';
import { pagePixelSize, PAGE_TOO_LARGE } from './renderPageImage';
import { validateLockPassword } from './lockPassword';

function cell(text: string, x: number, y: number, width = 10, height = 10): TextCell {
  return { text, x, y, width, height, font: 'Arial', bold: false, italic: false, angle: 0 };
}

describe('toSpreadsheetValue', () => {
  it.each([
    ['1,234.50', 1234.5],
    ['-7', -7],
    ['+12', 12],
    [' 42 ', 42],
    ['0.5', 0.5],
    ['0', 0],
    ['123456789012345', 123456789012345],
    ['007', '007'],
    ['1234567890123456', '1234567890123456'],
    ['12,34', '12,34'],
    ['1,2345', '1,2345'],
    ['1.2.3', '1.2.3'],
    ['12a', '12a'],
    [' text ', ' text '],
    ['', ''],
    ['-', '-'],
  ])('%j becomes %j', (text, value) => {
    expect(toSpreadsheetValue(text)).toStrictEqual(value);
  });
});

describe('xmlSafeText', () => {
  it.each([
    ['a\u0000b\u0008c', 'abc'],
    ['tab\tand\nline\r', 'tab\tand\nline\r'],
    ['\u000b\u000c\u000e\u001f', ''],
    ['x\ufffey\uffffz', 'xyz'],
    ['lone \ud800 high', 'lone \ufffd high'],
    ['lone \udc00 low', 'lone \ufffd low'],
    ['pair \ud83d\ude00 ok', 'pair \ud83d\ude00 ok'],
    ['end \ud83d', 'end \ufffd'],
    ['ภาษาไทย', 'ภาษาไทย'],
  ])('%j', (text, expected) => {
    expect(xmlSafeText(text)).toBe(expected);
  });
});

describe('exportFontFamily', () => {
  it.each([
    ['sans-serif', 'สวัสดี', 'Tahoma'],
    ['sans-serif', 'Hello', 'Arial'],
    ['serif', 'Hello', 'Arial'],
    ['monospace', 'ทดสอบ', 'Tahoma'],
    ['Georgia', 'Hello', 'Georgia'],
    [undefined, 'Hello', 'Tahoma'],
  ])('%s with %s is written in %s', (family, text, expected) => {
    expect(exportFontFamily(family, text)).toBe(expected);
  });
});

describe('rows and columns', () => {
  it('groups cells of nearly the same y into rows sorted top to bottom, cells left to right', () => {
    const rows = groupTextRows([cell('b2', 200, 31), cell('a1', 10, 10), cell('b1', 10, 30), cell('a2', 200, 11.5)]);
    expect(rows.map((r) => r.cells.map((c) => c.text))).toEqual([
      ['a1', 'a2'],
      ['b1', 'b2'],
    ]);
  });

  it('starts a new row when the y difference reaches 0.4 of the smaller height', () => {
    const rows = groupTextRows([cell('a', 0, 0, 10, 20), cell('b', 50, 7.9, 10, 20), cell('c', 100, 8.1, 10, 20)]);
    expect(rows.map((r) => r.cells.map((c) => c.text))).toEqual([['a', 'b'], ['c']]);
  });

  it('keeps neighbouring runs in one column and separates runs far apart', () => {
    const rows = groupTextRows([cell('Hello', 10, 0, 30), cell('world', 43, 0, 30), cell('Far', 300, 0, 20)]);
    expect(splitRowColumns(rows)).toEqual([['Hello world', 'Far']]);
  });

  it('cuts a run at tabs and wide blank runs into columns', () => {
    const rows = groupTextRows([cell('Name          Amount', 10, 0, 400)]);
    expect(splitRowColumns(rows)).toEqual([['Name', 'Amount']]);
  });

  it('joins touching runs without a blank', () => {
    const rows = groupTextRows([cell('ab', 10, 0, 10), cell('cd', 20.5, 0, 10)]);
    expect(splitRowColumns(rows)).toEqual([['abcd']]);
  });
});

describe('writer helpers', () => {
  it('finds runs of two or more rows with two or more columns', () => {
    expect(tableRuns([['t'], ['a', 'b'], ['c', 'd', 'e'], ['x'], ['y', 'z'], ['p'], ['q', 'r'], ['s', 't']])).toEqual([
      [1, 3],
      [6, 8],
    ]);
    expect(tableRuns([['a', 'b'], ['c']])).toEqual([]);
  });

  it('names one sheet per page and marks a repeated page with its list position', () => {
    expect(sheetNames([3, 3, 1, 3])).toEqual(['Page 3', 'Page 3 (2)', 'Page 1', 'Page 3 (4)']);
  });

  it.each([
    [0, 10],
    [8, 10],
    [9, 11],
    [68, 70],
    [200, 70],
  ])('a longest value of %i gives a column width of %i', (longest, width) => {
    expect(columnWidth(longest)).toBe(width);
  });

  it('centres a landscape page on a portrait A4 slide, scaled down', () => {
    const slide = { width: 595.28 / 72, height: 841.89 / 72 };
    const same = slidePlacement(slide, { width: 595.28, height: 841.89 });
    expect(same.ox).toBeCloseTo(0, 6);
    expect(same.oy).toBeCloseTo(0, 6);
    const wide = slidePlacement(slide, { width: 841.89, height: 595.28 });
    expect(wide.k).toBeCloseTo(slide.width / 841.89, 9);
    expect(wide.ox).toBeCloseTo(0, 6);
    expect(wide.oy).toBeCloseTo((slide.height - 595.28 * wide.k) / 2, 9);
    expect(wide.oy).toBeGreaterThan(2);
  });

  it('sizes page renders and refuses those above 40 megapixels', () => {
    expect(pagePixelSize(612, 792, 150)).toEqual({ width: 1275, height: 1650 });
    expect(pagePixelSize(1200, 1200, 300)).toEqual({ width: 5000, height: 5000 });
    expect(() => pagePixelSize(2000, 2000, 300)).toThrow(PAGE_TOO_LARGE);
  });
});

describe('validateLockPassword', () => {
  it.each([
    ['', '', 'Enter a password.'],
    ['', 'x', 'Enter a password.'],
    ['secret', 'secreT', 'Passwords do not match.'],
    ['secret', 'secret', ''],
    ['é'.repeat(64), 'é'.repeat(64), 'Password must be at most 127 UTF-8 bytes.'],
    ['é'.repeat(63), 'é'.repeat(63), ''],
    ['a'.repeat(127), 'a'.repeat(127), ''],
    ['a'.repeat(128), 'a'.repeat(128), 'Password must be at most 127 UTF-8 bytes.'],
  ])('%j / %j', (password, confirmation, message) => {
    expect(validateLockPassword(password, confirmation)).toBe(message);
  });
});
