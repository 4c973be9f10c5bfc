import { describe, expect, it } from 'vitest';
import { SHOWN_TEXT_MAX, shownText } from './shownText';

describe('shownText', () => {
  it.each([
    ['a short name', 5, 'a sho…'],
    ['exact', 5, 'exact'],
    ['', 5, ''],
    // A character outside the basic plane is never split in half.
    ['\u{1F600}\u{1F600}\u{1F600}', 2, '\u{1F600}\u{1F600}…'],
    ['ab\u{1F600}', 3, 'ab\u{1F600}'],
  ])('%j cut to %i characters is %j', (text, max, shown) => {
    expect(shownText(text, max)).toBe(shown);
  });

  it('cuts a 30 MB address to a readable length', () => {
    const shown = shownText(`${' '.repeat(15_000_000)}p@example.com${' '.repeat(15_000_000)}`);
    expect(shown).toHaveLength(SHOWN_TEXT_MAX + 1);
    expect(shown.endsWith('…')).toBe(true);
  });
});
