import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DrawingPauses } from './drawingPause';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function pauses() {
  return new DrawingPauses(() => Date.now());
}

/** Offers a drawing slice and records when it runs. */
function offer(p: DrawingPauses, name: string, ran: string[]) {
  p.next(() => ran.push(name));
}

describe('drawing paused by an opening', () => {
  it('runs slices at once without a pause, and holds them in order until the last pause ends', () => {
    const p = pauses();
    const ran: string[] = [];
    offer(p, 'before', ran);
    expect(ran).toEqual(['before']);
    const a = p.pause(10_000);
    const b = p.pause(10_000);
    offer(p, 'page', ran);
    offer(p, 'thumbnail', ran);
    a.end();
    expect(ran).toEqual(['before']);
    b.end();
    expect(ran).toEqual(['before', 'page', 'thumbnail']);
    expect(p.paused).toBe(false);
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
    it(`${ends ? 'ends' : 'keeps the pause'} when ${how}`, () => {
      const p = pauses();
      const ran: string[] = [];
      const pause = p.pause(5_000);
      offer(p, 'slice', ran);
      act(p, pause, {});
      expect(ran).toEqual(ends ? ['slice'] : []);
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
