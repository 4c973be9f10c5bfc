import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IdleCleanup } from './idleCleanup';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const DELAY = 1000;

/** A scheduler whose clean-up records when it runs and, when `hold`, stays running until let go. */
function scheduler(hold = false) {
  const runs: number[] = [];
  let letGo: () => void = () => {};
  const cleanup = vi.fn(() => {
    runs.push(Date.now());
    if (!hold) return;
    return new Promise<void>((resolve) => {
      letGo = resolve;
    });
  });
  const idle = new IdleCleanup(cleanup, DELAY);
  return { idle, cleanup, runs, letGo: () => letGo() };
}

describe('clean-up after drawings settle', () => {
  it('runs once, the delay after the last drawing ends, never while one runs', async () => {
    const { idle, cleanup } = scheduler();
    const endA = await idle.enter();
    const endB = await idle.enter();
    endA();
    await vi.advanceTimersByTimeAsync(DELAY * 3);
    expect(cleanup).not.toHaveBeenCalled();
    endB();
    await vi.advanceTimersByTimeAsync(DELAY - 1);
    expect(cleanup).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(cleanup).toHaveBeenCalledTimes(1);
    // Nothing drawn since: no second clean-up.
    await vi.advanceTimersByTimeAsync(DELAY * 5);
    expect(cleanup).toHaveBeenCalledTimes(1);
  });

  it('a drawing started within the delay puts the clean-up off until it too has ended', async () => {
    const { idle, cleanup, runs } = scheduler();
    (await idle.enter())();
    await vi.advanceTimersByTimeAsync(DELAY / 2);
    const end = await idle.enter();
    await vi.advanceTimersByTimeAsync(DELAY * 2);
    expect(cleanup).not.toHaveBeenCalled();
    const ended = Date.now();
    end();
    await vi.advanceTimersByTimeAsync(DELAY);
    expect(runs).toEqual([ended + DELAY]);
  });

  it('runs again after new drawings, once per idle period', async () => {
    const { idle, cleanup } = scheduler();
    for (let round = 1; round <= 3; round++) {
      (await idle.enter())();
      (await idle.enter())();
      await vi.advanceTimersByTimeAsync(DELAY);
      expect(cleanup).toHaveBeenCalledTimes(round);
    }
  });

  it('counts each drawing once, however often its end is called', async () => {
    const { idle, cleanup } = scheduler();
    const endA = await idle.enter();
    const endB = await idle.enter();
    endA();
    endA();
    expect(idle.drawing).toBe(1);
    await vi.advanceTimersByTimeAsync(DELAY * 2);
    expect(cleanup).not.toHaveBeenCalled();
    endB();
    await vi.advanceTimersByTimeAsync(DELAY);
    expect(cleanup).toHaveBeenCalledTimes(1);
  });

  it('a drawing that starts while the clean-up runs waits for it to finish', async () => {
    const { idle, letGo } = scheduler(true);
    (await idle.enter())();
    await vi.advanceTimersByTimeAsync(DELAY);
    expect(idle.cleaning).toBe(true);
    let entered = false;
    const next = idle.enter().then((end) => {
      entered = true;
      return end;
    });
    await vi.advanceTimersByTimeAsync(DELAY * 3);
    expect(entered).toBe(false);
    expect(idle.drawing).toBe(0);
    letGo();
    await vi.advanceTimersByTimeAsync(0);
    expect(entered).toBe(true);
    expect(idle.cleaning).toBe(false);
    expect(idle.drawing).toBe(1);
    (await next)();
  });

  it('a failing clean-up lets drawings go on and runs again after the next ones', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const cleanup = vi.fn(() => Promise.reject(new Error('worker gone')));
    const idle = new IdleCleanup(cleanup, DELAY);
    (await idle.enter())();
    await vi.advanceTimersByTimeAsync(DELAY);
    expect(cleanup).toHaveBeenCalledTimes(1);
    expect(idle.cleaning).toBe(false);
    (await idle.enter())();
    await vi.advanceTimersByTimeAsync(DELAY);
    expect(cleanup).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('nothing runs before anything was drawn, nor after it was stopped', async () => {
    const { idle, cleanup } = scheduler();
    await vi.advanceTimersByTimeAsync(DELAY * 3);
    expect(cleanup).not.toHaveBeenCalled();
    (await idle.enter())();
    idle.stop();
    await vi.advanceTimersByTimeAsync(DELAY * 3);
    expect(cleanup).not.toHaveBeenCalled();
  });
});
