// Undo and redo stacks of a document tab.

/** A state of a tab's document that undo or redo can return to. */
export interface HistorySnapshot<E> {
  bytes: Uint8Array;
  edits: E | undefined;
}

export interface HistoryStacks<E> {
  undoStack: HistorySnapshot<E>[];
  redoStack: HistorySnapshot<E>[];
}

export type ChangeKind = 'edit' | 'undo' | 'redo';

/** Earlier states kept for undo. */
export const UNDO_LIMIT = 12;

/**
 * The stacks after a change, where the snapshot is the tab's state before the change: an edit or a
 * redo pushes it for undo (keeping the newest 12) and an edit empties redo; an undo drops the entry
 * it used and pushes the snapshot for redo; a redo drops the redo entry it used.
 */
export function nextHistory<E>(stacks: HistoryStacks<E>, snapshot: HistorySnapshot<E>, kind: ChangeKind): HistoryStacks<E> {
  const keep = (list: HistorySnapshot<E>[]) => list.slice(Math.max(0, list.length - (UNDO_LIMIT - 1)));
  switch (kind) {
    case 'edit':
      return { undoStack: [...keep(stacks.undoStack), snapshot], redoStack: [] };
    case 'undo':
      return { undoStack: stacks.undoStack.slice(0, -1), redoStack: [...stacks.redoStack, snapshot] };
    case 'redo':
      return { undoStack: [...keep(stacks.undoStack), snapshot], redoStack: stacks.redoStack.slice(0, -1) };
  }
}
