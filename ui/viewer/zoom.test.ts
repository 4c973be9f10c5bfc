import { describe, expect, it } from 'vitest';
import { clampZoom, fitWidthFor, scaleFor, stepZoomLevel, zoomPercent } from './zoom';

describe('zoom', () => {
  it.each([
    [1, 1, 1.25],
    [1, -1, 0.75],
    [64, 1, null],
    [0.0833, -1, null],
    [1.1, 1, 1.25], // a page fit scale of 1.1 in mode "width"
    [1.1, -1, 1],
    [1.0005, 1, 1.25], // within 0.001 of a level counts as that level
    [0.7495, -1, 0.6667],
  ])('from %s a step of %s gives %s', (base, dir, next) => {
    expect(stepZoomLevel(base, dir as 1 | -1)).toBe(next);
  });

  it('clamps a manual zoom into 0.0833..64', () => {
    expect(clampZoom(100)).toBe(64);
    expect(clampZoom(0.01)).toBe(0.0833);
    expect(clampZoom(NaN)).toBe(1);
  });

  it('fits width and page with the stack’s room, never below 0.2', () => {
    const view = { width: 1064, height: 848 };
    const page = { width: 500, height: 1000 };
    expect(scaleFor('width', 3, view, page)).toBeCloseTo(1000 / 650);
    expect(scaleFor('page', 3, view, page)).toBeCloseTo(800 / 1300);
    expect(scaleFor('manual', 3, view, page)).toBe(3);
    expect(scaleFor('manual', undefined, view, page)).toBe(1);
    expect(scaleFor('width', 1, { width: 0, height: 0 }, page)).toBe(0.2);
    expect(fitWidthFor(view)).toBe(1000);
    expect(fitWidthFor({ width: 10, height: 0 })).toBe(1);
    expect(zoomPercent(0.0833)).toBe('8.33%');
    expect(zoomPercent(0.6667)).toBe('66.67%');
  });
});
