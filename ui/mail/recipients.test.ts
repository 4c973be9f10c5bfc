import { describe, expect, it } from 'vitest';
import { ccList, isSingleAddress, matchingSuggestions, moveHighlight, pickIntoText, recipientQuery, splitAddresses, suggestionAddress } from './recipients';

describe('recipient texts', () => {
  it.each([
    ['a@x.com, B', 'b'],
    ['a@x.com;  Ann ', 'ann'],
    ['', ''],
    ['Cafe\u0301', 'caf\u00e9'],
  ])('query of %j is %j', (text, query) => {
    expect(recipientQuery(text)).toBe(query);
  });

  it('filters by address or name, leaves out chipped addresses, and matches all for an empty query', () => {
    const list = [
      { email: 'ann@x.com', name: 'Ann Lee' },
      { email: 'bob@y.com', name: null },
      { email: 'Zoe@z.com', name: 'Caf\u00e9 Owner' },
    ];
    expect(matchingSuggestions(list, 'lee').map((s) => s.email)).toEqual(['ann@x.com']);
    expect(matchingSuggestions(list, 'y.com').map((s) => s.email)).toEqual(['bob@y.com']);
    expect(matchingSuggestions(list, recipientQuery('Cafe\u0301')).map((s) => s.email)).toEqual(['Zoe@z.com']);
    expect(matchingSuggestions(list, '', ['ZOE@z.com']).map((s) => s.email)).toEqual(['ann@x.com', 'bob@y.com']);
  });

  it('never offers blanks: an entry is matched and picked without the blanks around it, one of blanks only is left out', () => {
    const padded = { email: `${' '.repeat(300_000)}pad@x.com${' '.repeat(300_000)}`, name: null };
    const list = [padded, { email: ' \t ', name: 'Nobody' }, { email: ' Bob@y.com ', name: null }];
    expect(matchingSuggestions(list, '')).toEqual([padded, list[2]]);
    expect(matchingSuggestions(list, '', ['BOB@Y.COM'])).toEqual([padded]);
    expect(pickIntoText('a@x.com, p', suggestionAddress(padded))).toBe('a@x.com, pad@x.com');
    expect(suggestionAddress(list[2])).toBe('Bob@y.com');
  });

  it.each([
    ['a@x.com,b', 'a@x.com, c@x.com'],
    ['a@x.com; b', 'a@x.com; c@x.com'],
    ['b', 'c@x.com'],
    ['', 'c@x.com'],
  ])('picking into %j gives %j', (text, result) => {
    expect(pickIntoText(text, 'c@x.com')).toBe(result);
  });

  it.each([
    ['a@x.com', true],
    ['  a@x.com ', true],
    ['a@', false],
    ['@x', false],
    ['a b@x', false],
    ['a@x@y', false],
    ['a@x,b@y', false],
  ])('single address %j: %s', (text, single) => {
    expect(isSingleAddress(text)).toBe(single);
  });

  it('splits at commas and semicolons and drops empty parts', () => {
    expect(splitAddresses('a@x.com; b@y.com,, ')).toEqual(['a@x.com', 'b@y.com']);
  });

  it('keeps one CC entry per address at its first place with its last spelling', () => {
    expect(ccList(['ANN@X.COM'], 'ann@x.com, c@x.com')).toEqual(['ann@x.com', 'c@x.com']);
    expect(ccList(['a@x.com', 'b@x.com'], 'B@X.com;a@x.com')).toEqual(['a@x.com', 'B@X.com']);
  });

  it('moves the highlight down to the last and up with a wrap to the last', () => {
    expect([moveHighlight(-1, 3, 'ArrowDown'), moveHighlight(2, 3, 'ArrowDown'), moveHighlight(-1, 3, 'ArrowUp'), moveHighlight(0, 3, 'ArrowUp'), moveHighlight(2, 3, 'ArrowUp')]).toEqual([0, 2, 2, 2, 1]);
    expect(moveHighlight(0, 0, 'ArrowDown')).toBe(-1);
  });
});
