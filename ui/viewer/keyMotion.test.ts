import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterKeyMotion, KEY_MOTION_SETTLE_MAX_MS, KEY_MOTION_SETTLE_MS, keyMotionSettle, keysMoving, noteKeyMotion } from './keyMotion';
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

describe('a waiting function that throws', () => {
  it('still lets the pages draw and the others run, and its error is thrown on', async () => {
    const offThrowing = afterKeyMotion(() => {
      throw new Error('the view has gone');
    });
    const after = vi.fn();
    const offAfter = afterKeyMotion(after);
    try {
      let drawn = false;
      noteKeyMotion();
      void acquireRenderSlot(false).then((release) => {
        drawn = true;
        release();
      });
      await expect(vi.advanceTimersByTimeAsync(KEY_MOTION_SETTLE_MS)).rejects.toThrow('the view has gone');
      expect(keysMoving()).toBe(false);
      // The drawing goes ahead at once, not when the hold runs out seconds later.
      await vi.advanceTimersByTimeAsync(1);
      expect(drawn).toBe(true);
      expect(after).toHaveBeenCalledTimes(1);
    } finally {
      offThrowing();
      offAfter();
    }
  });
});

describe('how long a motion waits for the next press', () => {
  it.each([
    ['presses that keep up: the shortest wait', 20, KEY_MOTION_SETTLE_MS],
    ['presses 200 ms apart: half as long again', 200, 300],
    ['presses seconds apart: the longest wait', 3000, KEY_MOTION_SETTLE_MAX_MS],
  ])('%s', (_name, gap, expected) => {
    expect(keyMotionSettle(gap)).toBe(expected);
  });

  it('waits longer once presses came far apart, until the motion ends', async () => {
    const stopped = vi.fn();
    const off = afterKeyMotion(stopped);
    noteKeyMotion();
    await vi.advanceTimersByTimeAsync(140);
    noteKeyMotion();
    // Presses 140 ms apart: the motion now waits 210 ms for the next one.
    await vi.advanceTimersByTimeAsync(200);
    expect(stopped).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(10);
    expect(stopped).toHaveBeenCalledTimes(1);
    // A new motion starts with the shortest wait again.
    noteKeyMotion();
    await vi.advanceTimersByTimeAsync(KEY_MOTION_SETTLE_MS);
    expect(stopped).toHaveBeenCalledTimes(2);
    off();
  });
});
