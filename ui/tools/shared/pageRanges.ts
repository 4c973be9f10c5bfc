// The page-range grammar of the tool screens: "1-3, 5" and the like.

export const CHOOSE_A_PAGE = 'Choose at least one page.';
export const INVALID_RANGES = 'Enter valid pages and ranges.';
export const OUTSIDE_DOCUMENT = 'Page range is outside the document.';

const PIECE = /^(\d+)(?:\s*-\s*(\d+))?$/;

/**
 * The 1-based pages a range text names, in the order typed and with repeats kept ("3,1-2,3" gives
 * 3, 1, 2, 3). Pieces are cut at commas and trimmed; each is a page or an ascending range. Fails
 * with one of the three messages above.
 */
export function parsePageRanges(text: string, pageCount: number): number[] {
  if (text.trim() === '') throw new Error(CHOOSE_A_PAGE);
  const pieces = text.split(',').map((piece) => piece.trim());
  const bounds: Array<[number, number]> = [];
  for (const piece of pieces) {
    const m = PIECE.exec(piece);
    if (!m) throw new Error(INVALID_RANGES);
    const start = Number(m[1]);
    const end = m[2] === undefined ? start : Number(m[2]);
    if (start < 1 || end > pageCount || start > end) throw new Error(OUTSIDE_DOCUMENT);
    bounds.push([start, end]);
  }
  const pages: number[] = [];
  for (const [start, end] of bounds) for (let p = start; p <= end; p++) pages.push(p);
  return pages;
}
