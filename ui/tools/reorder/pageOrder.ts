// The page order of the reorder tool: which page of the document comes where and how far it is
// turned, with selection, editing operations and a 100-step history. Pure, so every rule can be
// tested without a document.

import { moveEntriesTo } from '../shared/cardDrag';

/** One page of the output: its 1-based number in the loaded document and the turn added to it. */
export interface PageOrderEntry {
  original: number;
  /** 0, 90, 180 or 270 degrees clockwise, added to the page's own rotation. */
  rotation: number;
}

export type PageOrder = readonly PageOrderEntry[];

export const KEEP_ONE_PAGE = 'Keep at least one page.';
export const HISTORY_LIMIT = 100;

/** Pages 1..n, none turned. */
export function initialOrder(pageCount: number): PageOrderEntry[] {
  return Array.from({ length: pageCount }, (_, i) => ({ original: i + 1, rotation: 0 }));
}

/** The same originals in the same order with the same turns. */
export function sameOrder(a: PageOrder, b: PageOrder): boolean {
  return a.length === b.length && a.every((entry, i) => entry.original === b[i].original && entry.rotation === b[i].rotation);
}

export function isInitialOrder(list: PageOrder, pageCount: number): boolean {
  return list.length === pageCount && list.every((entry, i) => entry.original === i + 1 && entry.rotation === 0);
}

/** The entries of the given originals, in their list order, moved before position `index` of the rest (clamped). */
export function movePagesTo(list: PageOrder, originals: Iterable<number>, index: number): PageOrderEntry[] {
  const moving = new Set(originals);
  return moveEntriesTo(list, (entry) => moving.has(entry.original), index);
}

/** The given pages turned a further 90 degrees clockwise. */
export function rotatePages(list: PageOrder, originals: Iterable<number>): PageOrderEntry[] {
  const turning = new Set(originals);
  return list.map((entry) => (turning.has(entry.original) ? { ...entry, rotation: (entry.rotation + 90) % 360 } : entry));
}

/** The list without the given pages; refused with "Keep at least one page." when none would be left. */
export function deletePages(list: PageOrder, originals: Iterable<number>): PageOrderEntry[] {
  const removing = new Set(originals);
  if (list.every((entry) => removing.has(entry.original))) throw new Error(KEEP_ONE_PAGE);
  return list.filter((entry) => !removing.has(entry.original));
}

export function reversePages(list: PageOrder): PageOrderEntry[] {
  return [...list].reverse();
}

/** The largest position the selected pages can move to: max(1, pages − selected + 1). */
export function moveLimit(pageCount: number, selectedCount: number): number {
  return Math.max(1, pageCount - selectedCount + 1);
}

/** The position typed into "Move selected to…" when it is a whole number the selection can move to, else null. */
export function movePosition(text: string, pageCount: number, selectedCount: number): number | null {
  if (selectedCount === 0 || !/^\s*\d+\s*$/.test(text)) return null;
  const p = Number(text);
  return p >= 1 && p <= pageCount - selectedCount + 1 ? p : null;
}

// ---- selection ---------------------------------------------------------------------------------

export interface PageSelection {
  /** Originals, in the order they were selected. */
  selection: number[];
  /** The original last clicked without Shift. */
  anchor: number | null;
}

/**
 * A click on a page. With Shift and an anchor still in the list, the pages from the anchor to the
 * clicked one (in list order) become the selection, added to it with Ctrl; the anchor stays.
 * Otherwise Ctrl toggles the page and a plain click selects it alone; the page becomes the anchor.
 */
export function selectPage(state: PageSelection, list: PageOrder, original: number, additive: boolean, range: boolean): PageSelection {
  const at = list.findIndex((entry) => entry.original === original);
  const anchorAt = state.anchor === null ? -1 : list.findIndex((entry) => entry.original === state.anchor);
  if (range && anchorAt >= 0 && at >= 0) {
    const [from, to] = anchorAt <= at ? [anchorAt, at] : [at, anchorAt];
    const span = list.slice(from, to + 1).map((entry) => entry.original);
    const selection = additive ? [...state.selection, ...span.filter((o) => !state.selection.includes(o))] : span;
    return { selection, anchor: state.anchor };
  }
  if (additive) {
    const selection = state.selection.includes(original) ? state.selection.filter((o) => o !== original) : [...state.selection, original];
    return { selection, anchor: original };
  }
  return { selection: [original], anchor: original };
}

/** The selected originals in list order. */
export function selectedInOrder(list: PageOrder, selection: readonly number[]): number[] {
  const chosen = new Set(selection);
  return list.filter((entry) => chosen.has(entry.original)).map((entry) => entry.original);
}

// ---- history -----------------------------------------------------------------------------------

export interface OrderHistory {
  /** Older lists, newest last; at most 100. */
  undo: PageOrder[];
  /** Undone lists, the next to redo first. */
  redo: PageOrder[];
}

export const emptyHistory = (): OrderHistory => ({ undo: [], redo: [] });

/** The history after a change away from `current`: it is kept for undo (the newest 100) and redo is emptied. */
export function recordChange(history: OrderHistory, current: PageOrder): OrderHistory {
  const undo = [...history.undo, current];
  return { undo: undo.slice(Math.max(0, undo.length - HISTORY_LIMIT)), redo: [] };
}

/** Undo: the newest undo entry becomes current and the current list goes to the front of redo; null when there is none. */
export function undoChange(history: OrderHistory, current: PageOrder): { history: OrderHistory; list: PageOrder } | null {
  if (history.undo.length === 0) return null;
  return { list: history.undo[history.undo.length - 1], history: { undo: history.undo.slice(0, -1), redo: [current, ...history.redo] } };
}

/** Redo: the first redo entry becomes current and the current list goes onto undo; null when there is none. */
export function redoChange(history: OrderHistory, current: PageOrder): { history: OrderHistory; list: PageOrder } | null {
  if (history.redo.length === 0) return null;
  return { list: history.redo[0], history: { undo: [...history.undo, current], redo: history.redo.slice(1) } };
}
