// What a split produces: the output files, their pages and names, from the split settings.

import { parsePageRanges, CHOOSE_A_PAGE } from '../shared/pageRanges';
import { outputBaseName } from '../shared/outputNames';

export type SplitMode = 'selected' | 'every' | 'ranges';

export interface SplitPlanEntry {
  /** 1-based pages in output order. */
  pages: number[];
  name: string;
}

export const ADD_A_RANGE = 'Add at least one range.';

/**
 * The files a split makes. "every": one file per page (base-page-N.pdf); "ranges": one file per
 * range text (base-part-K.pdf); "selected": one file of the selection in the order typed
 * (base-selected.pdf). Fails with the range grammar's messages, or "Add at least one range.".
 */
export function planSplitOutputs(mode: SplitMode, selectionText: string, rangeTexts: readonly string[], pageCount: number, sourceName: string): SplitPlanEntry[] {
  const base = outputBaseName(sourceName);
  let plan: SplitPlanEntry[];
  if (mode === 'every') {
    plan = Array.from({ length: pageCount }, (_, i) => ({ pages: [i + 1], name: `${base}-page-${i + 1}.pdf` }));
  } else if (mode === 'ranges') {
    plan = rangeTexts.map((text, k) => {
      if (text.trim() === '') throw new Error(CHOOSE_A_PAGE);
      return { pages: parsePageRanges(text, pageCount), name: `${base}-part-${k + 1}.pdf` };
    });
  } else {
    plan = [{ pages: parsePageRanges(selectionText, pageCount), name: `${base}-selected.pdf` }];
  }
  if (plan.length === 0) throw new Error(ADD_A_RANGE);
  return plan;
}

/** Every page number of a document joined by ",": the selection a freshly loaded document starts with. */
export function allPagesText(pageCount: number): string {
  return Array.from({ length: pageCount }, (_, i) => i + 1).join(',');
}

/** The pages a selection text marks: none when it does not parse. */
export function selectedPages(selectionText: string, pageCount: number): Set<number> {
  try {
    return new Set(parsePageRanges(selectionText, pageCount));
  } catch {
    return new Set();
  }
}

/**
 * The selection text after a click on a page: a page the selection holds loses every occurrence,
 * another page is appended; a selection that does not parse becomes the clicked page alone.
 */
export function toggleSelectedPage(selectionText: string, page: number, pageCount: number): string {
  let pages: number[];
  try {
    pages = parsePageRanges(selectionText, pageCount);
  } catch {
    return String(page);
  }
  return (pages.includes(page) ? pages.filter((p) => p !== page) : [...pages, page]).join(',');
}

/** For mode "ranges": the 1-based numbers of the outputs that hold each page. */
export function outputsByPage(plan: readonly SplitPlanEntry[]): Map<number, number[]> {
  const map = new Map<number, number[]>();
  plan.forEach((entry, k) => {
    for (const page of new Set(entry.pages)) {
      const list = map.get(page) ?? [];
      list.push(k + 1);
      map.set(page, list);
    }
  });
  return map;
}

/**
 * True when a text that named pages of a document of `before` pages names a page that a document
 * of `after` pages no longer has. A text that did not parse before is the user's own and is left
 * to the plan's error.
 */
function namesLostPages(text: string, before: number, after: number): boolean {
  if (after >= before) return false;
  try {
    parsePageRanges(text, before);
  } catch {
    return false;
  }
  try {
    parsePageRanges(text, after);
    return false;
  } catch {
    return true;
  }
}

/** The selection kept for the same source now of `after` pages: every page again when it names a page that is gone. */
export function fittedSelection(selectionText: string, before: number, after: number): string {
  return namesLostPages(selectionText, before, after) ? allPagesText(after) : selectionText;
}

/** The ranges kept for the same source now of `after` pages: the one range of the whole document when any of them names a page that is gone. */
export function fittedRanges(rangeTexts: readonly string[], before: number, after: number): string[] {
  return rangeTexts.some((text) => namesLostPages(text, before, after)) ? [`1-${after}`] : [...rangeTexts];
}
