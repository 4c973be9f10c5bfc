import { describe, expect, it } from 'vitest';
import {
  deletePages,
  emptyHistory,
  HISTORY_LIMIT,
  initialOrder,
  isInitialOrder,
  KEEP_ONE_PAGE,
  movePagesTo,
  movePosition,
  recordChange,
  redoChange,
  rotatePages,
  selectedInOrder,
  selectPage,
  undoChange,
  type OrderHistory,
  type PageOrder,
  type PageSelection,
} from './pageOrder';

const originals = (list: PageOrder) => list.map((e) => e.original);

describe('movePagesTo', () => {
  it.each([
    // list of originals, moved, index, result
    [[1, 2, 3, 4, 5, 6], [5, 2], 0, [2, 5, 1, 3, 4, 6]],
    [[1, 2, 3, 4, 5, 6], [1], 5, [2, 3, 4, 5, 6, 1]],
    [[1, 2, 3, 4, 5, 6], [1, 2], 99, [3, 4, 5, 6, 1, 2]],
    [[1, 2, 3, 4, 5, 6], [6], -3, [6, 1, 2, 3, 4, 5]],
    [[3, 1, 2], [2, 3], 1, [1, 3, 2]],
    [[1, 2, 3], [], 1, [1, 2, 3]],
    [[1, 2, 3], [9], 0, [1, 2, 3]],
  ])('%j moving %j to %i gives %j', (list, moved, index, result) => {
    const order = list.map((original) => ({ original, rotation: original === 2 ? 90 : 0 }));
    const out = movePagesTo(order, moved, index);
    expect(originals(out)).toEqual(result);
    expect(out.find((e) => e.original === 2)?.rotation).toBe(90);
  });
});

describe('editing operations', () => {
  it('a page turned four times is back at 0, and only the given pages turn', () => {
    let list: PageOrder = initialOrder(3);
    const seen: number[] = [];
    for (let i = 0; i < 4; i++) {
      list = rotatePages(list, [2]);
      seen.push(list[1].rotation);
    }
    expect(seen).toEqual([90, 180, 270, 0]);
    expect(isInitialOrder(list, 3)).toBe(true);
    expect(rotatePages(initialOrder(3), [1, 3]).map((e) => e.rotation)).toEqual([90, 0, 90]);
  });

  it('deleting keeps at least one page', () => {
    expect(originals(deletePages(initialOrder(4), [2, 4]))).toEqual([1, 3]);
    expect(() => deletePages(initialOrder(3), [1, 2, 3])).toThrow(KEEP_ONE_PAGE);
    expect(() => deletePages(movePagesTo(initialOrder(3), [3], 0).slice(0, 1), [3])).toThrow(KEEP_ONE_PAGE);
  });

  it.each([
    // pages, selected, text, position
    [10, 3, '1', 1],
    [10, 3, '8', 8],
    [10, 3, '9', null],
    [10, 3, '0', null],
    [10, 3, '2.5', null],
    [10, 3, ' 4 ', 4],
    [10, 0, '1', null],
    [1, 1, '1', 1],
  ])('with %i pages and %i selected, "%s" moves to %j', (pages, selected, text, position) => {
    expect(movePosition(text, pages, selected)).toBe(position);
  });
});

describe('selectPage', () => {
  const list = movePagesTo(initialOrder(8), [8], 0); // 8,1,2,3,4,5,6,7
  const click = (state: PageSelection, original: number, additive = false, range = false) => selectPage(state, list, original, additive, range);

  it('a click selects alone, Ctrl toggles, both move the anchor', () => {
    let s: PageSelection = { selection: [], anchor: null };
    s = click(s, 3);
    expect(s).toEqual({ selection: [3], anchor: 3 });
    s = click(s, 5, true);
    expect(s).toEqual({ selection: [3, 5], anchor: 5 });
    s = click(s, 3, true);
    expect(s).toEqual({ selection: [5], anchor: 3 });
    s = click(s, 6);
    expect(s).toEqual({ selection: [6], anchor: 6 });
  });

  it('Shift selects from the anchor to the page in list order; Ctrl+Shift adds the span; the anchor stays', () => {
    // Anchor at position 2 (original 1), Shift-click at position 6 (original 5).
    let s = click({ selection: [], anchor: null }, 1);
    s = click(s, 5, false, true);
    expect(s).toEqual({ selection: [1, 2, 3, 4, 5], anchor: 1 });
    s = click({ selection: [7], anchor: 1 }, 8, true, true);
    expect(s).toEqual({ selection: [7, 8, 1], anchor: 1 });
    // Without an anchor in the list, Shift acts as a plain click.
    expect(click({ selection: [2], anchor: 42 }, 4, false, true)).toEqual({ selection: [4], anchor: 4 });
  });

  it('moving pages 5 and 2 selected in that order to position 1 puts 2, 5 first', () => {
    const base = initialOrder(6);
    let s = selectPage({ selection: [], anchor: null }, base, 5, false, false);
    s = selectPage(s, base, 2, true, false);
    expect(s.selection).toEqual([5, 2]);
    expect(selectedInOrder(base, s.selection)).toEqual([2, 5]);
    expect(originals(movePagesTo(base, s.selection, 0))).toEqual([2, 5, 1, 3, 4, 6]);
  });
});

describe('history', () => {
  function change(state: { history: OrderHistory; list: PageOrder }, next: PageOrder) {
    return { history: recordChange(state.history, state.list), list: next };
  }

  it('after 101 changes only the newest 100 can be undone, and redo replays them in order', () => {
    let state = { history: emptyHistory(), list: initialOrder(3) as PageOrder };
    const lists: PageOrder[] = [state.list];
    for (let i = 0; i < HISTORY_LIMIT + 1; i++) {
      state = change(state, rotatePages(movePagesTo(state.list, [1], 3), [2]));
      lists.push(state.list);
    }
    let undone = 0;
    for (let step = undoChange(state.history, state.list); step; step = undoChange(state.history, state.list)) {
      state = step;
      undone++;
    }
    expect(undone).toBe(100);
    expect(state.list).toBe(lists[1]);
    let redone = 0;
    for (let step = redoChange(state.history, state.list); step; step = redoChange(state.history, state.list)) {
      state = step;
      redone++;
      expect(state.list).toBe(lists[1 + redone]);
    }
    expect(redone).toBe(100);
  });

  it('a change after an undo empties redo', () => {
    let state = { history: emptyHistory(), list: initialOrder(2) as PageOrder };
    state = change(state, rotatePages(state.list, [1]));
    state = undoChange(state.history, state.list)!;
    expect(state.history.redo).toHaveLength(1);
    state = change(state, rotatePages(state.list, [2]));
    expect(state.history.redo).toHaveLength(0);
    expect(redoChange(state.history, state.list)).toBeNull();
  });
});
