import { describe, expect, it } from 'vitest';
import { nextHistory, UNDO_LIMIT, type HistoryStacks } from './history';

const snap = (n: number) => ({ bytes: Uint8Array.of(n), edits: undefined });
const labels = (s: HistoryStacks<undefined>) => ({
  undo: s.undoStack.map((x) => x.bytes[0]),
  redo: s.redoStack.map((x) => x.bytes[0]),
});

// Plays a document through edits, undos and redos the way the main window does: each change
// pushes the state before it, and undo/redo restore the entry they take.
function play(steps: Array<'edit' | 'undo' | 'redo'>) {
  let current = 0;
  let next = 1;
  let stacks: HistoryStacks<undefined> = { undoStack: [], redoStack: [] };
  let undone = 0;
  let refused = 0;
  for (const step of steps) {
    if (step === 'edit') {
      stacks = nextHistory(stacks, snap(current), 'edit');
      current = next++;
    } else {
      const from = step === 'undo' ? stacks.undoStack : stacks.redoStack;
      const entry = from[from.length - 1];
      if (!entry) {
        refused++;
        continue;
      }
      stacks = nextHistory(stacks, snap(current), step);
      current = entry.bytes[0];
      if (step === 'undo') undone++;
    }
  }
  return { current, stacks, undone, refused };
}

describe('undo and redo history', () => {
  it('keeps at most 12 earlier states: after 13 edits undo steps back 12 times', () => {
    const r = play([...Array(13).fill('edit'), ...Array(20).fill('undo')]);
    expect(UNDO_LIMIT).toBe(12);
    expect(r.undone).toBe(12);
    expect(r.refused).toBe(8);
    expect(r.current).toBe(1);
    expect(r.stacks.redoStack).toHaveLength(12);
  });

  it('a new edit after an undo empties the redo stack', () => {
    const r = play(['edit', 'edit', 'undo', 'edit']);
    expect(labels(r.stacks)).toEqual({ undo: [0, 1], redo: [] });
    expect(r.current).toBe(3);
  });

  it('undo then redo returns to the same state, and redo keeps the undo limit', () => {
    const r = play([...Array(12).fill('edit'), 'undo', 'redo']);
    expect(r.current).toBe(12);
    expect(r.stacks.undoStack).toHaveLength(12);
    expect(r.stacks.redoStack).toHaveLength(0);
    const full = play([...Array(14).fill('edit'), 'undo', 'redo']);
    expect(full.stacks.undoStack).toHaveLength(12);
    expect(labels(full.stacks).undo[0]).toBe(2);
  });
});
