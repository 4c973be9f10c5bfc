// Reading, moving and storing the order of a tool strip.

import { completeToolOrder, TOOL_STRIPS, type ToolId, type ToolStripName } from '../../catalogue/toolCatalogue';
import { pageStorage, readStoredText, readStoredValue, tryWriteStoredValue, type KeyValueStore } from '../../foundation/storage';

/** The order with the tool at `from` moved to position `to` (the position the target had). */
export function moveTool(order: readonly ToolId[], from: number, to: number): ToolId[] {
  const out = order.slice();
  if (from < 0 || from >= out.length || to < 0 || from === to) return out;
  const [tool] = out.splice(from, 1);
  out.splice(Math.min(to, out.length), 0, tool);
  return out;
}

/** Where a dragged tool lands: onto "more" it becomes the first hidden tool; onto a card it takes that card's position. */
export function dropPosition(target: 'more' | number, visible: number): number {
  return target === 'more' ? visible : target;
}

/**
 * A tool strip's order: the stored list (for the Home strip the legacy list when its own key is
 * absent or empty), unknown ids dropped, missing ones appended; unreadable storage gives the default.
 */
export function readToolOrder(strip: ToolStripName, store: KeyValueStore | null = pageStorage()): ToolId[] {
  const spec = TOOL_STRIPS[strip];
  const ownText = readStoredText(spec.storageKey, store);
  let stored = readStoredValue(spec.storageKey, null, store);
  const ownEmpty = ownText === null || ownText === '' || (Array.isArray(stored) && stored.length === 0);
  if (spec.legacyKey && ownEmpty) stored = readStoredValue(spec.legacyKey, null, store);
  return completeToolOrder(stored, spec.defaultOrder);
}

export function loadToolOrder(strip: ToolStripName, store: KeyValueStore | null = pageStorage()): ToolId[] {
  return readToolOrder(strip, store);
}

export function storeToolOrder(strip: ToolStripName, order: readonly ToolId[], store: KeyValueStore | null = pageStorage()): void {
  tryWriteStoredValue(TOOL_STRIPS[strip].storageKey, order, store);
}
