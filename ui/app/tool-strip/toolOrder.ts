// Moving a tool within a strip's order, and storing the order.

import { TOOL_STRIPS, type ToolId, type ToolStripName } from '../toolCatalogue';
import { readToolOrder, tryWriteStoredValue, pageStorage, type KeyValueStore } from '../storage';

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

export function loadToolOrder(strip: ToolStripName, store: KeyValueStore | null = pageStorage()): ToolId[] {
  return readToolOrder(strip, store);
}

export function storeToolOrder(strip: ToolStripName, order: readonly ToolId[], store: KeyValueStore | null = pageStorage()): void {
  tryWriteStoredValue(TOOL_STRIPS[strip].storageKey, order, store);
}
