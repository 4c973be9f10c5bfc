// Page text for search and highlights, and the text search over a whole document.

import type { TextContent, TextItem } from 'pdfjs-dist/types/src/display/api';

export const MAX_HITS_PER_PAGE = 50;
export const MAX_LISTED_RESULTS = 300;
export const SEARCH_DELAY_MS = 220;
export const SEARCH_YIELD_EVERY = 8;
const MAX_CACHED_PAGE_TEXT = 32_768;
const MAX_CACHED_PAGES = 128;
const SNIPPET_BEFORE = 38;
const SNIPPET_AFTER = 48;

export interface SearchHit {
  page: number;
  snippet: string;
}

/** What the search needs of a pdf.js document (tests give their own). */
export interface TextSource {
  numPages: number;
  getPage(n: number): Promise<{ getTextContent(): Promise<TextContent> }>;
}

const textContents = new WeakMap<object, Map<number, Promise<TextContent>>>();
const searchTexts = new WeakMap<object, Map<number, { text: string; lower: string }>>();

/** The text content of a page, memoised per document; a failed computation is not kept. */
export function pageTextContent(pdf: TextSource, page: number): Promise<TextContent> {
  let byPage = textContents.get(pdf);
  if (!byPage) textContents.set(pdf, (byPage = new Map()));
  let pending = byPage.get(page);
  if (!pending) {
    const map = byPage;
    pending = pdf.getPage(page).then((p) => p.getTextContent());
    map.set(page, pending);
    pending.catch(() => {
      if (map.get(page) === pending) map.delete(page);
    });
  }
  return pending;
}

/**
 * The text content of a page for a single use (the selectable text over a page): the memo's when
 * the search or the highlights have read it, else read for this use alone, so that the text of
 * every page scrolled past is not kept.
 */
export function pageTextContentOnce(pdf: TextSource, page: number): Promise<TextContent> {
  return textContents.get(pdf)?.get(page) ?? pdf.getPage(page).then((p) => p.getTextContent());
}

function isTextItem(item: unknown): item is TextItem {
  return typeof (item as TextItem).str === 'string';
}

/** The items' texts joined with single spaces, runs of white space collapsed to one space. */
export function joinPageText(content: TextContent): string {
  return content.items
    .filter(isTextItem)
    .map((i) => i.str)
    .join(' ')
    .replace(/\s+/g, ' ');
}

/** The joined text of a page and its lower-case form; kept only for short pages and up to 128 pages a document. */
export async function pageSearchText(pdf: TextSource, page: number): Promise<{ text: string; lower: string }> {
  const cached = searchTexts.get(pdf)?.get(page);
  if (cached) return cached;
  const text = joinPageText(await pageTextContent(pdf, page));
  const entry = { text, lower: text.toLowerCase() };
  let byPage = searchTexts.get(pdf);
  if (!byPage) searchTexts.set(pdf, (byPage = new Map()));
  if (text.length <= MAX_CACHED_PAGE_TEXT && byPage.size < MAX_CACHED_PAGES) byPage.set(page, entry);
  return entry;
}

/** How many pages of a document have their joined search text kept. */
export function cachedSearchPages(pdf: object): number {
  return searchTexts.get(pdf)?.size ?? 0;
}

/** The hits of q (already lower-cased) in one page's text: overlapping hits count, at most 50. */
export function findInPage(page: number, text: string, lower: string, q: string): SearchHit[] {
  const hits: SearchHit[] = [];
  if (q === '') return hits;
  let from = 0;
  while (hits.length < MAX_HITS_PER_PAGE) {
    const i = lower.indexOf(q, from);
    if (i < 0) break;
    hits.push({ page, snippet: text.slice(Math.max(0, i - SNIPPET_BEFORE), Math.min(text.length, i + q.length + SNIPPET_AFTER)) });
    from = i + 1;
  }
  return hits;
}

const yieldToEventLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Every hit of the query in the document, page by page. isCancelled is asked after every page; a
 * cancelled search answers null. The search yields to the event loop after every 8th page.
 * `within` bounds the wait for each page's text (a page that stalls fails the search).
 */
export async function searchDocument(
  pdf: TextSource,
  query: string,
  isCancelled: () => boolean,
  within: <T>(work: Promise<T>) => Promise<T> = (work) => work,
): Promise<SearchHit[] | null> {
  const q = query.trim().toLowerCase();
  const results: SearchHit[] = [];
  for (let page = 1; page <= pdf.numPages; page++) {
    const { text, lower } = await within(pageSearchText(pdf, page));
    if (isCancelled()) return null;
    results.push(...findInPage(page, text, lower, q));
    if (page % SEARCH_YIELD_EVERY === 0) {
      await yieldToEventLoop();
      if (isCancelled()) return null;
    }
  }
  return results;
}
