import { describe, expect, it } from 'vitest';
import { inside, keyPress, type KeyFields } from '../tests/unit/keyEvents';
import { endKeyTarget } from './documentEndKeys';

const key = (k: string, fields: KeyFields = {}) => keyPress(k, inside(), fields);

describe('Home and End in the viewer', () => {
  it.each([
    ['End goes to the last page', key('End'), 1000, false, 1000],
    ['Home goes to the first page', key('Home'), 1000, false, 1],
    ['End in a one-page document', key('End'), 1, false, 1],
    ['other keys are left alone', key('PageDown'), 1000, false, null],
    ['with Ctrl the key is not the viewer’s', key('End', { ctrlKey: true }), 1000, false, null],
    ['with Shift the key is not the viewer’s', key('Home', { shiftKey: true }), 1000, false, null],
    ['with Alt the key is not the viewer’s', key('End', { altKey: true }), 1000, false, null],
    ['a key another handler took is left alone', key('End', { defaultPrevented: true }), 1000, false, null],
    ['a text field keeps its own Home and End', key('Home', { target: inside('input') }), 1000, false, null],
    ['an editable element keeps them', key('End', { target: inside('[contenteditable="true"]') }), 1000, false, null],
    ['a menu keeps them', key('End', { target: inside('[role="menu"]') }), 1000, false, null],
    ['nothing happens while a dialog is open', key('End'), 1000, true, null],
    ['a target without elements (the window) counts as the page', key('End', { target: null }), 20, false, 20],
  ])('%s', (_name, event, count, dialogOpen, expected) => {
    expect(endKeyTarget(event as Parameters<typeof endKeyTarget>[0], count, dialogOpen)).toBe(expected);
  });
});
