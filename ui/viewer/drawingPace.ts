// The pace of a pdf.js drawing: how soon its next slice runs.
//
// pdf.js draws a page in slices of about 15 ms of its own work and asks for the next slice at the
// next frame. But the engine turns a slice's canvas commands into pixels after the slice, on the
// same thread, and for dense or endless content that costs many times the slice: a second a frame
// for a page of long strokes on a busy machine. Slice after slice, the thread would then have no
// time left for anything else (a file being opened, the other tabs' messages, the user's clicks).
// So the time from the end of a slice until the engine's work after it is done is measured, and a
// slice whose frame took longer than LONG_FRAME_MS is followed by a break as long as the frame went
// past it, in which the thread's other work runs: a drawing of very costly frames holds about half
// of the thread, one of frames just over the bound is hardly slowed, and one of cheap frames goes
// on at once.

/** How long the engine's work after a slice may take before the drawing takes a break. */
export const LONG_FRAME_MS = 50;

export interface PaceClock {
  now(): number;
  later(run: () => void, ms: number): void;
}

const realClock: PaceClock = {
  now: () => performance.now(),
  later: (run, ms) => {
    setTimeout(run, ms);
  },
};

/**
 * For a pdf.js render task's onContinue: runs `next` (which asks for the next slice) once the
 * engine's work after the slice just ended is done, after a break as long as that work went past
 * LONG_FRAME_MS.
 */
export function pacedSlice(next: () => void, clock: PaceClock = realClock): void {
  const ended = clock.now();
  // A task posted now runs after the current one, which ends with the frame's drawing to pixels.
  clock.later(() => {
    const took = clock.now() - ended;
    if (took > LONG_FRAME_MS) clock.later(next, took - LONG_FRAME_MS);
    else next();
  }, 0);
}
