import { describe, expect, it } from 'vitest';
import { arrowHeadLength, lineEnds, linePointsOf } from './appearance';
import { blurRadius } from './blur';
import { boxWidths, gaussianBlur } from './boxBlur';
import { annotationBounds, toLineRecord } from '../document/records/model';
import { wrapText } from './textLayout';
import { mergeLineRects, normaliseTurn, resizedBox, signatureBox, snapEnd, textBox, turnedRotation } from './editor/overlayGeometry';
import { record } from '../tests/unit/pdfFixtures';

describe('record geometry', () => {
  it('bounds a turned box by its turned corners', () => {
    const b = annotationBounds({ rect: [0, 0, 40, 20], rotation: 90 });
    expect(b.map((v) => Math.round(v * 1e6) / 1e6)).toEqual([10, -10, 30, 30]);
    expect(annotationBounds({ rect: [0, 0, 40, 20] })).toEqual([0, 0, 40, 20]);
  });

  it('makes the two-point form of a line with its box widened by max(8, 2 × stroke)', () => {
    const thin = toLineRecord(record({ rotation: 30 }), [10, 20], [50, 5]);
    expect(thin).toMatchObject({ rotation: 0, linePoints: [[10, 20], [50, 5]], rect: [2, -3, 58, 28] });
    const thick = toLineRecord(record({ style: { ...record().style, stroke: 6 } }), [0, 0], [10, 10]);
    expect(thick.rect).toEqual([-12, -12, 22, 22]);
  });

  it('draws a line from its points even when fractions exist, in each orientation', () => {
    const r = record({ rect: [100, 200, 140, 260], linePoints: [[110, 210], [130, 250]], lineStart: [0, 0], lineEnd: [1, 1] });
    const cases: Array<[number, [number, number], [number, number]]> = [
      [0, [10, 50], [30, 10]],
      [90, [10, 10], [50, 30]],
      [180, [30, 10], [10, 50]],
      [270, [50, 30], [10, 10]],
    ];
    for (const [n, start, end] of cases) expect(lineEnds({ ...r, angle: n as 0 }, 0, 0, n)).toEqual([start, end]);
    // Page points read back from the fractions of a record without points.
    const old = record({ rect: [100, 200, 140, 260], lineStart: [0, 1], lineEnd: [1, 0], style: { ...record().style, stroke: 2 } });
    expect(linePointsOf(old)).toEqual([
      [101, 201],
      [139, 259],
    ]);
  });

  it('gives an arrow a head of a third of the box diagonal, at most 12', () => {
    expect(arrowHeadLength(18, 24)).toBeCloseTo(10);
    expect(arrowHeadLength(36, 0)).toBe(12);
    expect(arrowHeadLength(300, 300)).toBe(12);
  });

  it('clamps the blur strength to 1..24 units and uses 2 when absent', () => {
    expect(blurRadius(undefined, 2)).toBe(4);
    expect(blurRadius(40, 1)).toBe(24);
    expect(blurRadius(0.2, 1)).toBe(1);
  });
});

describe('text wrapping', () => {
  const measure = (s: string) => s.length * 10;

  it('breaks a long word inside the word at the box width, and keeps empty paragraphs as lines', () => {
    expect(wrapText('abcdefghij', 35, measure)).toEqual(['abc', 'def', 'ghi', 'j']);
    expect(wrapText('ab\n\ncd', 100, measure)).toEqual(['ab', '', 'cd']);
    expect(wrapText('x', 0.5, measure)).toEqual(['x']);
    expect(wrapText('a😀b', 30, measure)).toEqual(['a😀', 'b']);
  });

  it('measures each distinct character once however long the text is, and stops at the line limit', () => {
    let calls = 0;
    const counting = (s: string) => {
      calls++;
      return s.length * 7;
    };
    const text = 'lorem ipsum '.repeat(50_000);
    const lines = wrapText(text, 300, counting);
    expect(calls).toBe(new Set(text).size);
    expect(lines.join('')).toBe(text);
    expect(wrapText(text, 300, counting, 3)).toHaveLength(3);
  });
});

describe('box blur', () => {
  it('approximates a Gaussian with three odd box widths of the right spread', () => {
    for (const sigma of [1, 2, 4, 10, 24]) {
      const widths = boxWidths(sigma);
      expect(widths).toHaveLength(3);
      for (const w of widths) expect(w % 2).toBe(1);
      const variance = widths.reduce((v, w) => v + (w * w - 1) / 12, 0);
      expect(Math.sqrt(variance)).toBeGreaterThan(sigma * 0.8);
      expect(Math.sqrt(variance)).toBeLessThan(sigma * 1.2);
    }
  });

  it('softens a hard edge, keeps a flat area and keeps the total ink', () => {
    const w = 40;
    const h = 10;
    const pixels = new Uint8ClampedArray(w * h * 4);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) pixels.set(x < 20 ? [0, 0, 0, 255] : [255, 255, 255, 255], (y * w + x) * 4);
    const before = pixels.slice();
    gaussianBlur(pixels, w, h, 3);
    const at = (x: number) => pixels[(5 * w + x) * 4];
    expect(at(0)).toBe(0);
    expect(at(39)).toBe(255);
    expect(at(19)).toBeGreaterThan(60);
    expect(at(20)).toBeLessThan(195);
    const sum = (p: Uint8ClampedArray) => p.reduce((s, v, i) => (i % 4 === 0 ? s + v : s), 0);
    expect(Math.abs(sum(pixels) - sum(before)) / sum(before)).toBeLessThan(0.01);
    for (let i = 3; i < pixels.length; i += 4) expect(pixels[i]).toBe(255);
  });
});

describe('overlay arithmetic', () => {
  it('snaps a line end to the axis it moved more on, with Shift or under 6 pixels', () => {
    expect(snapEnd([0, 0], [50, 4], false)).toEqual([50, 0]);
    expect(snapEnd([0, 0], [5, 40], false)).toEqual([0, 40]);
    expect(snapEnd([0, 0], [50, 30], false)).toEqual([50, 30]);
    expect(snapEnd([0, 0], [50, 30], true)).toEqual([50, 0]);
  });

  it('resizes from the top-left corner with 12-pixel minimum sides, within the page, keeping a signature aspect', () => {
    const box = { left: 100, top: 100, width: 50, height: 20 };
    expect(resizedBox(box, [105, 102], 0, 500, 500)).toEqual({ left: 100, top: 100, width: 12, height: 12 });
    expect(resizedBox(box, [900, 900], 0, 500, 400)).toEqual({ left: 100, top: 100, width: 400, height: 300 });
    expect(resizedBox(box, [400, 110], 0, 500, 200, 2.5)).toEqual({ left: 100, top: 100, width: 250, height: 100 });
    // A turned box resizes along its own sides: the pointer is turned back about the centre first.
    const turned = resizedBox({ left: 0, top: 0, width: 100, height: 100 }, [50, 150], 90, 1000, 1000);
    expect(turned.width).toBeCloseTo(150);
    expect(turned.height).toBeCloseTo(50);
  });

  it('turns by the pointer angle about the centre and brings the result into -180..180 in tenths', () => {
    expect(turnedRotation([0, 0], [10, 0], [0, 10], 0)).toBe(90);
    expect(turnedRotation([0, 0], [10, 0], [-10, 0.01], 170)).toBe(-10.1);
    expect(normaliseTurn(539.94)).toBe(179.9);
    expect(normaliseTurn(-190)).toBe(170);
  });

  it('places a signature at most 220 pixels wide, shifted up and left to stay on the page', () => {
    expect(signatureBox([10, 10], 400, 200, 800, 1000)).toEqual({ left: 10, top: 10, width: 220, height: 110 });
    expect(signatureBox([790, 990], 400, 200, 800, 1000)).toEqual({ left: 580, top: 890, width: 220, height: 110 });
    expect(signatureBox([0, 0], 1000, 100, 150, 1000).width).toBe(150);
  });

  it('cuts a new text box at the right and bottom edges', () => {
    expect(textBox([10, 10], 220, 65, 800, 1000)).toEqual({ left: 10, top: 10, width: 220, height: 65 });
    expect(textBox([700, 980], 220, 65, 800, 1000)).toEqual({ left: 700, top: 980, width: 100, height: 20 });
  });

  it('joins the rectangles of one text line and keeps separate lines apart', () => {
    const lines = mergeLineRects([
      { left: 10, top: 10, width: 50, height: 12 },
      { left: 60, top: 10.5, width: 40, height: 12 },
      { left: 10, top: 10, width: 90, height: 12 },
      { left: 10, top: 30, width: 70, height: 12 },
    ]);
    expect(lines).toEqual([
      { left: 10, top: 10, width: 90, height: 12.5 },
      { left: 10, top: 30, width: 70, height: 12 },
    ]);
  });
});
