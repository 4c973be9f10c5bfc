import { describe, expect, it } from 'vitest';
import { inside, keyPress, type KeyFields } from '../tests/unit/keyEvents';
import { LINE_STEP, MOVE_INTERVAL_MS, nextMoveAt, scrollKeyStep } from './scrollKeys';

// The page's body as a target.
const body = { closest: () => null, ownerDocument: {} as { body?: unknown } };
body.ownerDocument.body = body;
const key = (k: string, fields: KeyFields = {}) => keyPress(k, inside('.workspace'), fields);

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

describe('how often held keys move the view', () => {
  it.each([
    ['the first press moves at once', -Infinity, -Infinity, -Infinity],
    ['a quick frame: the next move after the interval', 1000, 1010, 1000 + MOVE_INTERVAL_MS],
    ['a frame of half the interval still leaves the interval', 1000, 1050, 1000 + MOVE_INTERVAL_MS],
    ['a slow frame: the next move waits as long again after it', 1000, 1080, 1160],
    ['a frame slower than the interval', 1000, 1300, 1600],
  ])('%s', (_name, moved, shown, expected) => {
    expect(nextMoveAt(moved, shown)).toBe(expected);
  });
});
