import { describe, expect, it } from 'vitest';
import { LINE_STEP, scrollKeyStep } from './scrollKeys';

// A key event's target: an element inside the given kinds of element (selectors), the page's body, or no element.
const inside = (...kinds: string[]) => ({ closest: (selector: string) => (kinds.some((k) => selector.split(', ').includes(k)) ? {} : null) });
const body = { closest: () => null, ownerDocument: {} as { body?: unknown } };
body.ownerDocument.body = body;
const key = (k: string, extra: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean; defaultPrevented: boolean; target: unknown }> = {}) => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  defaultPrevented: false,
  target: inside('.workspace'),
  ...extra,
});

describe('scroll keys in the viewer', () => {
  it.each([
    ['Page Down moves seven eighths of the view down', key('PageDown'), false, 700],
    ['Page Up moves it up', key('PageUp'), false, -700],
    ['the down arrow moves a line', key('ArrowDown'), false, LINE_STEP],
    ['the up arrow moves a line up', key('ArrowUp'), false, -LINE_STEP],
    ['with the page itself focused', key('PageDown', { target: body }), false, 700],
    ['without a target element', key('PageDown', { target: null }), false, 700],
    ['other keys are left alone', key('Home'), false, null],
    ['sideways arrows are left alone', key('ArrowLeft'), false, null],
    ['with Shift the key is not the viewer’s', key('PageDown', { shiftKey: true }), false, null],
    ['with Ctrl the key is not the viewer’s', key('PageDown', { ctrlKey: true }), false, null],
    ['with Alt the key is not the viewer’s', key('ArrowDown', { altKey: true }), false, null],
    ['a key another handler took is left alone', key('PageDown', { defaultPrevented: true }), false, null],
    ['a text field in the viewer keeps its keys', key('ArrowDown', { target: inside('.workspace', 'input') }), false, null],
    ['the thumbnail list scrolls itself', key('PageDown', { target: inside('.workspace', '.thumb-panel') }), false, null],
    ['a menu keeps its arrows', key('ArrowDown', { target: inside('[role="menu"]') }), false, null],
    ['an element outside the viewer keeps its keys', key('PageDown', { target: inside('.tool-screen') }), false, null],
    ['nothing happens while a dialog is open', key('PageDown'), true, null],
  ])('%s', (_name, event, dialogOpen, expected) => {
    expect(scrollKeyStep(event as Parameters<typeof scrollKeyStep>[0], 800, dialogOpen)).toBe(expected);
  });
});
