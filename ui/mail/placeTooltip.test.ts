import { describe, expect, it } from 'vitest';
import { placeTooltip } from './placeTooltip';

describe('placeTooltip', () => {
  it.each([
    ['below an element in the upper half', { left: 100, top: 100, bottom: 120 }, { width: 1000, height: 800 }, { left: 100, width: 360, top: 126 }],
    ['above an element in the lower half', { left: 100, top: 500, bottom: 520 }, { width: 1000, height: 800 }, { left: 100, width: 360, bottom: 306 }],
    ['kept inside the right edge', { left: 900, top: 10, bottom: 30 }, { width: 1000, height: 800 }, { left: 628, width: 360, top: 36 }],
    ['kept inside the left edge', { left: -40, top: 10, bottom: 30 }, { width: 1000, height: 800 }, { left: 12, width: 360, top: 36 }],
    ['narrowed in a narrow window', { left: 50, top: 10, bottom: 30 }, { width: 300, height: 800 }, { left: 12, width: 276, top: 36 }],
  ])('%s', (_, element, window, place) => {
    expect(placeTooltip(element, window)).toEqual(place);
  });
});
