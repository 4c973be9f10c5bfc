import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterKeyMotion, KEY_MOTION_SETTLE_MS, keysMoving, noteKeyMotion } from './keyMotion';
import { acquireRenderSlot } from './renderQueue';

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] }));
afterEach(() => {
  vi.runAllTimers();
  vi.useRealTimers();
});

describe('held keys moving the view', () => {
  it('lasts until the presses stop, then runs what waited once and lets the pages draw', async () => {
    const stopped = vi.fn();
    const off = afterKeyMotion(stopped);
    let drawn = false;
    // A page's drawing asked for while the keys move waits for them to stop.
    noteKeyMotion();
    void acquireRenderSlot(false).then((release) => {
      drawn = true;
      release();
    });
    expect(keysMoving()).toBe(true);
    // A press every 20 ms for a second keeps the motion going.
    for (let t = 0; t < 1000; t += 20) {
      await vi.advanceTimersByTimeAsync(20);
      noteKeyMotion();
    }
    expect(keysMoving()).toBe(true);
    expect(stopped).not.toHaveBeenCalled();
    expect(drawn).toBe(false);
    await vi.advanceTimersByTimeAsync(KEY_MOTION_SETTLE_MS - 1);
    expect(keysMoving()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(keysMoving()).toBe(false);
    expect(stopped).toHaveBeenCalledTimes(1);
    await vi.runAllTimersAsync();
    expect(drawn).toBe(true);
    off();
  });

  it('keeps the motion while what waited runs, and forgets a function taken back', async () => {
    const moving: boolean[] = [];
    const offKept = afterKeyMotion(() => moving.push(keysMoving()));
    const taken = vi.fn();
    afterKeyMotion(taken)();
    noteKeyMotion();
    await vi.advanceTimersByTimeAsync(KEY_MOTION_SETTLE_MS);
    // The current page and the pages near the view follow a view at rest.
    expect(moving).toEqual([false]);
    expect(taken).not.toHaveBeenCalled();
    // A new press starts a new motion, which ends on its own.
    noteKeyMotion();
    expect(keysMoving()).toBe(true);
    await vi.advanceTimersByTimeAsync(KEY_MOTION_SETTLE_MS);
    expect(moving).toEqual([false, false]);
    offKept();
  });
});
