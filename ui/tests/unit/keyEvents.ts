// Key presses for the tests of the viewer's key handlers: only what the handlers read of an event.

export type KeyFields = Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean; defaultPrevented: boolean; target: unknown }>;

/** A key event's target: an element that is (or lies inside) one of the given kinds (selectors). */
export const inside = (...kinds: string[]) => ({ closest: (selector: string) => (kinds.some((k) => selector.split(', ').includes(k)) ? {} : null) });

/** A press of `key` without modifiers on `target`, with `fields` laid over it. */
export function keyPress(key: string, target: unknown, fields: KeyFields = {}) {
  return { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, defaultPrevented: false, target, ...fields };
}
