import { afterEach, describe, expect, it, vi } from 'vitest';
import { firstDrawn, whenFirstDrawn } from './firstDrawing';

/** Whether the promise has settled by now (after pending microtasks). */
async function settled(promise: Promise<void>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
}

describe('the wait for a document\'s first drawing', () => {
  afterEach(() => vi.useRealTimers());

  it('ends when that document is drawn, not when another one is, and every waiter goes on', async () => {
    vi.useFakeTimers();
    const shown = {};
    const other = {};
    const waits = [whenFirstDrawn(shown, 4000), whenFirstDrawn(shown, 4000)];
    const otherWait = whenFirstDrawn(other, 4000);
    firstDrawn(other);
    expect(await settled(otherWait)).toBe(true);
    expect(await Promise.all(waits.map(settled))).toEqual([false, false]);
    firstDrawn(shown);
    expect(await Promise.all(waits.map(settled))).toEqual([true, true]);
  });

  it('ends after its bound when the document is never drawn, and a drawing after that asks nothing', async () => {
    vi.useFakeTimers();
    const doc = {};
    const wait = whenFirstDrawn(doc, 4000);
    vi.advanceTimersByTime(3999);
    expect(await settled(wait)).toBe(false);
    vi.advanceTimersByTime(1);
    expect(await settled(wait)).toBe(true);
    // A later wait for the same document is a wait of its own.
    firstDrawn(doc);
    const again = whenFirstDrawn(doc, 4000);
    expect(await settled(again)).toBe(false);
    firstDrawn(doc);
    expect(await settled(again)).toBe(true);
  });
});
