// Whether held keys are moving the view, and the work that waits until they stop. While a key is
// held, the view only scrolls: tracking the current page, mounting the pages near the view and
// drawing them would each re-render or draw for every step, and the engine hands the page its next
// key press only once the page's main thread is free again. That work runs once the presses stop.

import { holdRendersWhileMoving } from './renderQueue';

/** How long after the last press the motion counts as stopped (a held key repeats every 20-50 ms). */
export const KEY_MOTION_SETTLE_MS = 150;

let until = 0;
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
  for (const run of Array.from(waiting)) run();
  release?.();
}

/** Notes a press that moves the view; the motion lasts until `settleMs` after the last one. */
export function noteKeyMotion(settleMs = KEY_MOTION_SETTLE_MS): void {
  until = performance.now() + settleMs;
  releaseRenders ??= holdRendersWhileMoving();
  timer ??= setTimeout(check, settleMs);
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
