import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DrawingPauses } from './drawingPause';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function pauses() {
  return new DrawingPauses(() => Date.now());
}

const PENDING = Symbol('pending');

/** What a promise has come to so far: its value, its error's message, or PENDING. */
function stateOf<T>(promise: Promise<T>): Promise<T | string | typeof PENDING> {
  // A settled promise's reaction is queued before the second one's, so it wins the race.
  return Promise.race([promise, Promise.resolve(PENDING)]).catch((e: Error) => `rejected: ${e.message}`);
}

/** A drawing's wait for the pauses to end. */
function resumed(p: DrawingPauses, signal = new AbortController().signal) {
  return p.resumed(signal, () => new Error('cancelled'));
}

describe('drawing paused by an opening', () => {
  it('tells each drawing in progress when a pause begins, paused by then, and no longer once it stops watching', () => {
    const p = pauses();
    const told: boolean[] = [];
    const unwatch = p.whilePausable(() => told.push(p.paused));
    const a = p.pause(10_000);
    a.end();
    unwatch();
    p.pause(10_000).end();
    expect(told).toEqual([true]);
  });

  it('lets a drawing go at once without a pause, and holds it until the last pause ends', async () => {
    const p = pauses();
    expect(await stateOf(resumed(p))).toBeUndefined();
    const a = p.pause(10_000);
    const b = p.pause(10_000);
    const page = resumed(p);
    const thumbnail = resumed(p);
    a.end();
    expect(await stateOf(page)).toBe(PENDING);
    expect(p.paused).toBe(true);
    b.end();
    expect(await stateOf(page)).toBeUndefined();
    expect(await stateOf(thumbnail)).toBeUndefined();
    expect(p.paused).toBe(false);
  });

  it('gives up the wait of a drawing that is cancelled, and the pause’s end no longer reaches it', async () => {
    const p = pauses();
    const pause = p.pause(10_000);
    const controller = new AbortController();
    const page = resumed(p, controller.signal);
    const other = resumed(p);
    controller.abort();
    expect(await stateOf(page)).toBe('rejected: cancelled');
    pause.end();
    expect(await stateOf(other)).toBeUndefined();
    // A signal already aborted fails at once.
    p.pause(10_000);
    expect(await stateOf(resumed(p, controller.signal))).toBe('rejected: cancelled');
  });

  // How each pause ends: the opening without a new tab, the shown document's workspace, the bound,
  // the password prompt.
  const ENDINGS: { how: string; act: (p: DrawingPauses, pause: ReturnType<DrawingPauses['pause']>, doc: object) => void; ends: boolean }[] = [
    { how: 'the opening ends without a tab', act: (_, pause) => pause.end(), ends: true },
    { how: 'the opening hands over and ends', act: (_, pause, doc) => (pause.endWhenShown(doc), pause.end()), ends: false },
    { how: 'the opened document is shown', act: (p, pause, doc) => (pause.endWhenShown(doc), p.shown(doc)), ends: true },
    { how: 'another document is shown', act: (p, pause, doc) => (pause.endWhenShown(doc), p.shown({})), ends: false },
    { how: 'the bound passes', act: () => vi.advanceTimersByTime(5_000), ends: true },
    { how: 'the bound passes after the hand-over', act: (_, pause, doc) => (vi.advanceTimersByTime(4_000), pause.endWhenShown(doc), vi.advanceTimersByTime(4_000)), ends: false },
    { how: 'the user is asked for a password', act: (p) => p.endAll(), ends: true },
  ];
  for (const { how, act, ends } of ENDINGS) {
    it(`${ends ? 'ends' : 'keeps the pause'} when ${how}`, async () => {
      const p = pauses();
      const pause = p.pause(5_000);
      const drawing = resumed(p);
      act(p, pause, {});
      expect(await stateOf(drawing)).toBe(ends ? undefined : PENDING);
      expect(p.paused).toBe(!ends);
    });
  }

  it('leaves the time paused out of a drawing time limit', () => {
    const p = pauses();
    const late = vi.fn();
    p.limit(6_000, late);
    vi.advanceTimersByTime(2_000);
    const pause = p.pause(60_000);
    // Paused longer than the whole limit: the drawing is not late.
    vi.advanceTimersByTime(20_000);
    expect(late).not.toHaveBeenCalled();
    pause.end();
    vi.advanceTimersByTime(3_999);
    expect(late).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(late).toHaveBeenCalledTimes(1);
  });

  it('calls a time limit late after its time when nothing pauses, and never once stopped', () => {
    const p = pauses();
    const late = vi.fn();
    const stopped = vi.fn();
    p.limit(6_000, late);
    p.limit(6_000, stopped)();
    vi.advanceTimersByTime(5_999);
    expect(late).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(late).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(60_000);
    expect(stopped).not.toHaveBeenCalled();
  });
});
