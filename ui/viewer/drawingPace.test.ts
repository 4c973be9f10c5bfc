import { describe, expect, it } from 'vitest';
import { LONG_FRAME_MS, pacedSlice, type PaceClock } from './drawingPace';

/** A clock whose tasks run when the test says, each after the engine's work that preceded it. */
function manualClock() {
  let time = 0;
  const tasks: { at: number; run: () => void }[] = [];
  const clock: PaceClock = {
    now: () => time,
    later: (run, ms) => {
      tasks.push({ at: time + ms, run });
    },
  };
  return {
    clock,
    /** The thread is busy for `ms` (the frame's drawing to pixels), then runs the tasks that are due. */
    busy(ms: number) {
      time += ms;
      for (;;) {
        tasks.sort((a, b) => a.at - b.at);
        const due = tasks[0];
        if (!due || due.at > time) return;
        tasks.shift();
        due.run();
      }
    },
    /** The time of the next task waiting, if any. */
    next: () => tasks.map((t) => t.at).sort((a, b) => a - b)[0],
  };
}

describe('the pace of a drawing', () => {
  // The time the engine spends after a slice, and when the next slice is asked for.
  const CASES = [
    { frame: 5, nextAt: 5 },
    { frame: LONG_FRAME_MS, nextAt: LONG_FRAME_MS },
    { frame: LONG_FRAME_MS + 30, nextAt: LONG_FRAME_MS + 60 },
    { frame: 1200, nextAt: 2350 },
  ];
  for (const { frame, nextAt } of CASES) {
    it(`asks for the next slice at ${nextAt} ms after a frame of ${frame} ms`, () => {
      const m = manualClock();
      let askedAt: number | null = null;
      pacedSlice(() => (askedAt = m.clock.now()), m.clock);
      // Nothing runs within the slice itself, even when the frame is cheap.
      expect(askedAt).toBeNull();
      m.busy(frame);
      if (nextAt > frame) {
        expect(askedAt).toBeNull();
        // The thread is free for other work during the break.
        expect(m.next()).toBe(nextAt);
        m.busy(nextAt - frame);
      }
      expect(askedAt).toBe(nextAt);
    });
  }
});
