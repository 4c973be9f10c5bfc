import { describe, expect, it } from 'vitest';
import { formatStampDate, INVALID_DATE, todayText } from './stampDate';

describe('date stamps', () => {
  it.each([
    ['2026-10-26', 'dd/MM/yyyy', 'gregory', 'en', '26/10/2026'],
    ['2026-10-26', 'dd-MM-yyyy', 'buddhist', 'en', '26-10-2569'],
    ['2026-03-05', 'yyyy-MM-dd', 'gregory', 'en', '2026-03-05'],
    ['2026-10-26', 'dd MMMM yyyy', 'buddhist', 'en', '26 October 2569'],
    ['2026-10-26', 'dd MMM yyyy', 'gregory', 'en', '26 Oct 2026'],
    ['2026-10-26', 'dd MMMM yyyy', 'buddhist', 'th', '26 ตุลาคม 2569'],
    ['2026-10-26', 'dd MMMM yyyy', 'gregory', 'zh', '26 十月 2026'],
  ] as const)('formats %s as %s in the %s era for %s', (date, format, years, language, expected) => {
    expect(formatStampDate(date, format, years, language)).toBe(expected);
  });

  it.each(['2027-02-29', '0000-01-01', '2026-13-01', '2026-04-31', '', 'abc', '0050-01-01'])('refuses the impossible date %j', (date) => {
    expect(() => formatStampDate(date, 'dd/MM/yyyy', 'gregory', 'en')).toThrow(INVALID_DATE);
  });

  it('gives today as a local yyyy-mm-dd text', () => {
    expect(todayText(new Date(2027, 0, 9, 23, 59))).toBe('2027-01-09');
  });
});
