// The geometry of dragging cards in a grid or list: which slot a dragged card aims at, and moving
// several entries to a position. Pure, so the rules can be tested apart from pointers.

/** A card's box in the coordinates of its scroll area's content. */
export interface Slot {
  x: number;
  y: number;
  width: number;
  height: number;
}

const centre = (s: Slot) => ({ x: s.x + s.width / 2, y: s.y + s.height / 2 });
const distance = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.hypot(a.x - b.x, a.y - b.y);

/** Share of the smaller side of the current target by which another slot must be closer to take over. */
export const TARGET_HYSTERESIS = 0.16;

/**
 * The slot whose centre is nearest to the ghost's centre. The previous target stays unless the
 * nearest slot is closer by at least 16% of the smaller side of the previous target's slot, so the
 * target does not flicker between two neighbours. Answers null without slots.
 */
export function nearestSlot(slots: readonly Slot[], ghost: { x: number; y: number }, previous: number | null): number | null {
  if (slots.length === 0) return null;
  let best = 0;
  let bestDistance = Infinity;
  slots.forEach((slot, i) => {
    const d = distance(centre(slot), ghost);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  });
  if (previous === null || previous < 0 || previous >= slots.length || previous === best) return best;
  const prev = slots[previous];
  const keep = distance(centre(prev), ghost) - bestDistance < TARGET_HYSTERESIS * Math.min(prev.width, prev.height);
  return keep ? previous : best;
}

/**
 * The entries that `isMoved` picks, in their current order, taken out and inserted before
 * position `index` of the remaining list; the index is clamped to 0..remaining length.
 */
export function moveEntriesTo<T>(list: readonly T[], isMoved: (entry: T) => boolean, index: number): T[] {
  const moved = list.filter(isMoved);
  const rest = list.filter((entry) => !isMoved(entry));
  const at = Math.max(0, Math.min(rest.length, Math.floor(index)));
  return [...rest.slice(0, at), ...moved, ...rest.slice(at)];
}

/**
 * The auto-scroll step while a card is dragged near an edge of its scroll area: +step within
 * `edge` px of the bottom edge (either side of it), −step within `edge` px of the top edge, else 0
 * (and 0 when the pointer is outside the area horizontally).
 */
export function autoScrollStep(area: { left: number; right: number; top: number; bottom: number }, pointer: { x: number; y: number }, edge: number, step: number): number {
  if (pointer.x < area.left || pointer.x > area.right) return 0;
  if (Math.abs(pointer.y - area.bottom) <= edge) return step;
  if (Math.abs(pointer.y - area.top) <= edge) return -step;
  return 0;
}
