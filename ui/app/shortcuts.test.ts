import { describe, expect, it } from 'vitest';
import { isEditingKey, KeyPairing, shortcutFor, type KeyLike } from './shortcuts';

const key = (k: string, o: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  ctrlKey: true,
  metaKey: false,
  shiftKey: false,
  isTrusted: false,
  ...o,
});

describe('shortcuts', () => {
  it.each([
    [key('s'), 'save'],
    [key('S', { shiftKey: true }), 'saveAs'],
    [key('s', { ctrlKey: false, metaKey: true }), 'save'],
    [key('Tab'), 'nextTab'],
    [key('Tab', { shiftKey: true }), 'previousTab'],
    [key('Tab', { ctrlKey: false, metaKey: true }), null],
    [key('g'), 'goToPage'],
    [key('0'), 'fitPage'],
    [key('s', { ctrlKey: false }), null],
    [key('q'), null],
  ])('%j', (e, action) => {
    expect(shortcutFor(e)).toBe(action);
  });

  it('knows the editing keys by name or physical key', () => {
    expect(isEditingKey(key('V'))).toBe(true);
    expect(isEditingKey(key('м', { code: 'KeyV' }))).toBe(true);
    expect(isEditingKey(key('ArrowLeft'))).toBe(true);
    expect(isEditingKey(key('s'))).toBe(false);
  });

  it('pairs a forwarded press with its real twin, in either order, and nothing else', () => {
    const p = new KeyPairing();
    expect(p.isTwin(key('Tab'), 0)).toBe(false);
    expect(p.isTwin(key('Tab', { isTrusted: true }), 5)).toBe(true);
    expect(p.isTwin(key('Tab', { isTrusted: true }), 100)).toBe(false);
    expect(p.isTwin(key('Tab'), 110)).toBe(true);
    // two presses of one kind both act
    expect(p.isTwin(key('s'), 200)).toBe(false);
    expect(p.isTwin(key('s'), 210)).toBe(false);
    // another Shift state is another key
    expect(p.isTwin(key('s', { shiftKey: true, isTrusted: true }), 215)).toBe(false);
    // too far apart
    const q = new KeyPairing();
    expect(q.isTwin(key('w'), 0)).toBe(false);
    expect(q.isTwin(key('w', { isTrusted: true }), 1000)).toBe(false);
  });
});
