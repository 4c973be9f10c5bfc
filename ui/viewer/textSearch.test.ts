import { describe, expect, it } from 'vitest';
import { cachedSearchPages, findInPage, joinPageText, MAX_HITS_PER_PAGE, pageSearchText, pageTextContent, pageTextContentOnce, searchDocument, type TextSource } from './textSearch';
import type { TextContent } from 'pdfjs-dist/types/src/display/api';

const content = (...texts: string[]): TextContent => ({ items: texts.map((str) => ({ str })), styles: {}, lang: null }) as unknown as TextContent;

/** A document whose pages hold the given texts; counts text requests and can fail on a page. */
function doc(pages: string[][], failOn?: number): TextSource & { requests: number } {
  const d = {
    numPages: pages.length,
    requests: 0,
    getPage: async (n: number) => ({
      getTextContent: async () => {
        d.requests++;
        if (n === failOn) throw new Error('broken page');
        return content(...pages[n - 1]);
      },
    }),
  };
  return d;
}

describe('text search', () => {
  it('joins items with single spaces and collapses white space', () => {
    expect(joinPageText(content('Hello', ' world\n', '', 'again'))).toBe('Hello world again');
  });

  it('counts overlapping hits, at most 50 a page, with snippets around each', () => {
    expect(findInPage(1, 'aaaa', 'aaaa', 'aa').length).toBe(3);
    const text = 'x '.repeat(30) + 'needle' + ' tail'.repeat(20);
    const [hit] = findInPage(2, text, text.toLowerCase(), 'needle');
    const i = text.indexOf('needle');
    expect(hit).toEqual({ page: 2, snippet: text.slice(i - 38, i + 6 + 48) });
    const many = 'ab '.repeat(60);
    expect(findInPage(1, many, many, 'ab')).toHaveLength(MAX_HITS_PER_PAGE);
  });

  it('searches every page ignoring case, stops when cancelled, and fails when a page fails', async () => {
    const d = doc([['Alpha beta'], ['nothing'], ['BETA and beta']]);
    const hits = await searchDocument(d, '  Beta ', () => false);
    expect(hits?.map((h) => h.page)).toEqual([1, 3, 3]);
    let cancel = false;
    const d2 = doc(Array.from({ length: 20 }, () => ['beta']));
    const run = searchDocument(d2, 'beta', () => cancel);
    cancel = true;
    expect(await run).toBeNull();
    await expect(searchDocument(doc([['a'], ['b']], 2), 'a', () => false)).rejects.toThrow('broken page');
  });

  it('memoises page text only for short pages and up to 128 pages of a document', async () => {
    const long = 'y'.repeat(40_000);
    const d = doc([[long], ...Array.from({ length: 200 }, () => ['short'])]);
    expect((await pageSearchText(d, 1)).text).toHaveLength(40_000);
    await pageSearchText(d, 1);
    // The text content is memoised; the long page's joined text is not kept.
    expect(d.requests).toBe(1);
    expect(cachedSearchPages(d)).toBe(0);
    for (let p = 2; p <= 201; p++) await pageSearchText(d, p);
    expect(cachedSearchPages(d)).toBe(128);
  });

  it('the text layer reads a page for its own use unless the search keeps it already', async () => {
    const d = doc([['one'], ['two']]);
    // Pages only scrolled past are read each time and kept nowhere.
    await pageTextContentOnce(d, 1);
    await pageTextContentOnce(d, 1);
    expect(d.requests).toBe(2);
    // A page the search or the highlights read comes from their memo.
    const kept = await pageTextContent(d, 2);
    expect(await pageTextContentOnce(d, 2)).toBe(kept);
    expect(d.requests).toBe(3);
    // Reading for the text layer left nothing behind: the memo reads page 1 anew.
    await pageTextContent(d, 1);
    expect(d.requests).toBe(4);
  });
});
