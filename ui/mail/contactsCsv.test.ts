import { describe, expect, it } from 'vitest';
import { parseContactsCsv } from './contactsCsv';

const BAD = 'Invalid contacts CSV.';

describe('parseContactsCsv', () => {
  it('reads what the export writes: byte-order mark, quoted fields, CR LF, guards', () => {
    const text = '\uFEFFName,Email\r\n"\'=SUM(A1)","a@x.com"\r\n"Ann ""A"", Ltd","ann@x.com"\r\n"\'\'quoted","q@x.com"\r\n" \'@home","h@x.com"\r\n';
    expect(parseContactsCsv(text)).toEqual([
      { name: '=SUM(A1)', email: 'a@x.com' },
      { name: 'Ann "A", Ltd', email: 'ann@x.com' },
      { name: "'quoted", email: 'q@x.com' },
      { name: "'@home", email: 'h@x.com' },
    ]);
  });

  it.each([
    ['a header in other case and with blanks', ' NAME , EMAIL \nBob,b@x.com', [{ name: 'Bob', email: 'b@x.com' }]],
    ['blank rows and mixed line ends', 'name,email\r\r\n , \nBob,b@x.com\rCy,c@x.com', [{ name: 'Bob', email: 'b@x.com' }, { name: 'Cy', email: 'c@x.com' }]],
    ['only the header', 'Name,Email', []],
    ['a guard before a tab', 'Name,Email\n"\'\tTab","t@x.com"', [{ name: 'Tab', email: 't@x.com' }]],
    ['an apostrophe before plain text stays', "Name,Email\n'Neil,n@x.com", [{ name: "'Neil", email: 'n@x.com' }]],
  ])('%s', (_, text, contacts) => {
    expect(parseContactsCsv(text)).toEqual(contacts);
  });

  it.each([
    ['an empty file', ''],
    ['columns the other way round', 'Email,Name\na@x.com,A'],
    ['a row with three fields', 'Name,Email\nA,a@x.com,x\nB,b@x.com'],
    ['a trailing comma', 'Name,Email\nA,a@x.com,'],
    ['an unclosed quote', 'Name,Email\n"A,a@x.com'],
    ['text after a closing quote', 'Name,Email\n"A"x,a@x.com'],
    ['a quote inside an unquoted field', 'Name,Email\nA"b,a@x.com'],
    ['an empty name', 'Name,Email\n,a@x.com'],
    ['an address with a blank', 'Name,Email\nA,"a @x.com"'],
    ['an address the browser refuses', 'Name,Email\nA,a@-x.com'],
    ['a name of 129 characters', `Name,Email\n${'ก'.repeat(129)},a@x.com`],
    ['an address of 321 characters', `Name,Email\nA,${'a'.repeat(64)}@${'b'.repeat(60)}.${'c'.repeat(60)}.${'d'.repeat(60)}.${'e'.repeat(60)}.${'f'.repeat(12)}`],
    ['5001 rows', 'Name,Email\n' + Array.from({ length: 5001 }, (_, i) => `N${i},n${i}@x.com`).join('\n')],
  ])('fails for %s', (_, text) => {
    expect(() => parseContactsCsv(text)).toThrow(BAD);
  });

  it('takes 5000 rows and names of 128 characters', () => {
    const rows = Array.from({ length: 5000 }, (_, i) => `${i === 0 ? 'ก'.repeat(128) : 'N' + i},n${i}@x.com`);
    const contacts = parseContactsCsv('Name,Email\n' + rows.join('\n'));
    expect(contacts.length).toBe(5000);
    expect(contacts[0].name.length).toBe(128);
  });
});
