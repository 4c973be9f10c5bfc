import { describe, expect, it } from 'vitest';
import { fileNameOf, fileTabId, isPdfName, normalisePath, samePath } from './paths';

describe('paths', () => {
  it.each([
    // [a, b, same on Windows, same elsewhere]
    ['C:\\Docs\\Report.PDF', 'c:/docs/report.pdf', true, false],
    ['/home/u/A.pdf', '/home/u/a.pdf', true, false],
    ['/home/u/a.pdf', '/home/u/a.pdf', true, true],
    ['/home/u/dir\\a.pdf', '/home/u/dir/a.pdf', true, false],
  ])('%s and %s', (a, b, windows, posix) => {
    expect(samePath(a, b, true)).toBe(windows);
    expect(samePath(a, b, false)).toBe(posix);
    expect(fileTabId(a, true) === fileTabId(b, true)).toBe(windows);
  });

  it('keeps a path unchanged outside Windows and folds it on Windows', () => {
    expect(normalisePath('/Home/X.pdf', false)).toBe('/Home/X.pdf');
    expect(normalisePath('C:\\Home\\X.pdf', true)).toBe('c:/home/x.pdf');
    expect(fileTabId('/tmp/A.pdf', false)).toBe('file:/tmp/A.pdf');
  });

  it('names files by their last segment', () => {
    expect(fileNameOf('C:\\a\\b.pdf', 'Document.pdf', true)).toBe('b.pdf');
    expect(fileNameOf('/a/b\\c.pdf', 'Document.pdf', false)).toBe('b\\c.pdf');
    expect(fileNameOf('/a/', 'Document.pdf', false)).toBe('Document.pdf');
    expect(isPdfName('x.PdF')).toBe(true);
    expect(isPdfName('x.pdf.txt')).toBe(false);
  });
});
