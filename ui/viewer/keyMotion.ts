// Whether held keys are moving the view, and the work that waits until they stop. While a key is
// held, the view only scrolls: tracking the current page, mounting the pages near the view and
// drawing them would each re-render or draw for every step, and the engine hands the page its next
// key press only once the page's main thread is free again. That work runs once the presses stop.

import { holdRendersWhileMoving } from './renderQueue';

/** How long after the last press the motion counts as stopped (a held key repeats every 20-50 ms). */
export const KEY_MOTION_SETTLE_MS = 150;
/**
 * The longest wait for the next press. On a busy machine the presses of a held key reach the page
 * far apart; a motion that stopped between them would mount and draw pages between every two, which
 * delays the next press further. So the motion waits one and a half times the longest time between
 * two of its presses, at least KEY_MOTION_SETTLE_MS and at most this.
 */
export const KEY_MOTION_SETTLE_MAX_MS = 1000;

/** How long a motion waits for the next press, after presses `longestGap` ms apart at most. */
export function keyMotionSettle(longestGap: number): number {
  return Math.min(KEY_MOTION_SETTLE_MAX_MS, Math.max(KEY_MOTION_SETTLE_MS, 1.5 * longestGap));
}

let until = 0;
let lastPress = 0;
let longestGap = 0;
let timer: ReturnType<typeof setTimeout> | undefined;
let releaseRenders: (() => void) | null = null;
const waiting = new Set<() => void>();

function check(): void {
  timer = undefined;
  const left = until - performance.now();
  if (left > 0) {
    timer = setTimeout(check, left);
    return;
  }
  const release = releaseRenders;
  releaseRenders = null;
  // Every waiting function runs, and the drawings are let go, whatever one of them throws; the
  // first failure is then thrown on as before.
  let failure: { error: unknown } | undefined;
  for (const run of Array.from(waiting)) {
    try {
      run();
    } catch (error) {
      failure ??= { error };
    }
  }
  release?.();
  if (failure) throw failure.error;
}

/** Notes a press that moves the view; the motion lasts until a while after the last one (keyMotionSettle). */
export function noteKeyMotion(): void {
  const now = performance.now();
  if (releaseRenders === null) {
    releaseRenders = holdRendersWhileMoving();
    longestGap = 0;
  } else longestGap = Math.max(longestGap, now - lastPress);
  lastPress = now;
  const settle = keyMotionSettle(longestGap);
  until = now + settle;
  timer ??= setTimeout(check, settle);
}

/** Whether held keys are moving the view now. */
export function keysMoving(): boolean {
  return releaseRenders !== null;
}

/** Runs `run` each time a key motion stops; answers the function that stops that. */
export function afterKeyMotion(run: () => void): () => void {
  waiting.add(run);
  return () => {
    waiting.delete(run);
  };
}
