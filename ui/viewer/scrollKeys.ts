// Page Down, Page Up and the up and down arrows in the viewer scroll the page area by the browser's
// own amounts, without an animation, and a held key's presses are added up. A held key repeats every
// 20 ms or so; left to the engine, each press started an animated scroll whose every step laid out
// and painted the view and drew the pages it reached, and the engine hands the page its next press
// only once the last one is through, so the presses queued (in the page and in the program) and the
// view went on moving long after the key was let go. Here a press only adds to the distance still
// to go: the view moves at once, then at most every MOVE_INTERVAL_MS by the sum of the presses since
// (less often when drawing a frame is slow, see nextMoveAt), so presses in between cost nothing; it
// stops with the last press. While the presses go on the view
// only scrolls: the pages passed on the way are neither mounted nor drawn and the current page is
// not tracked (keyMotion.ts); that work runs once the presses have stopped. While presses are still
// to be shown, the area carries `data-key-scroll`: on a busy machine frames come far apart, and the
// view goes on moving well after the last press.

import { useEffect, useRef, type RefObject } from 'react';
import { OWN_KEYS, type KeyLike } from './documentEndKeys';
import { noteKeyMotion } from './keyMotion';

/** The view moves at most this often (milliseconds); presses in between add up. */
export const MOVE_INTERVAL_MS = 100;
/** The engine's line step (pixels). */
export const LINE_STEP = 40;
/** The share of the view a page step moves (the engine's: the rest stays in view). */
export const PAGE_STEP = 0.875;

/** Where a scroll key counts for the viewer: the page area and the document controls, or no element. */
const VIEWER = '.workspace';
const NOT_VIEWER = '.thumb-panel';

/**
 * The distance (pixels, down positive) a key moves a view `viewHeight` high, or null when the key
 * is not the viewer's: another key, a modifier, a key another handler took, an open dialog, or a
 * target outside the viewer or in an element that uses the key itself.
 */
export function scrollKeyStep(e: KeyLike, viewHeight: number, dialogOpen: boolean): number | null {
  let sign: number;
  let step: number;
  switch (e.key) {
    case 'PageDown':
    case 'PageUp':
      sign = e.key === 'PageDown' ? 1 : -1;
      step = Math.max(1, Math.round(viewHeight * PAGE_STEP));
      break;
    case 'ArrowDown':
    case 'ArrowUp':
      sign = e.key === 'ArrowDown' ? 1 : -1;
      step = LINE_STEP;
      break;
    default:
      return null;
  }
  if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || e.defaultPrevented || dialogOpen) return null;
  const target = e.target as Element | null;
  if (target && typeof target.closest === 'function') {
    const page = target.ownerDocument?.body === target || target.ownerDocument?.documentElement === target;
    if (!page && (!target.closest(VIEWER) || target.closest(NOT_VIEWER) || target.closest(OWN_KEYS))) return null;
  }
  return sign * step;
}

/**
 * When the view may move next (milliseconds on the `performance.now()` clock): MOVE_INTERVAL_MS after
 * the last move, and no sooner after the frame that showed that move was done than the frame took.
 * Moving then never takes more than half of the page's main thread, however slow drawing a frame
 * is, so the presses in between still get through. `moved` is -Infinity before the first move.
 */
export function nextMoveAt(moved: number, shown: number, interval = MOVE_INTERVAL_MS): number {
  if (!Number.isFinite(moved)) return -Infinity;
  return Math.max(moved + interval, shown + (shown - moved));
}

/**
 * Listens for the scroll keys on the window while the viewer shows the area; `onKey` runs for each
 * press the viewer takes (the view's own navigation stops there).
 */
export function useScrollKeys(area: RefObject<HTMLElement | null>, onKey: () => void): void {
  const onKeyRef = useRef(onKey);
  onKeyRef.current = onKey;
  useEffect(() => {
    let distance = 0;
    let timer = 0;
    let moved = -Infinity;
    // When the frame showing the last move was done; null until it is.
    let shown: number | null = -Infinity;
    let frame = 0;
    let frameDone = 0;
    const plan = () => {
      // A move waits for the frame of the one before; that frame's end plans it.
      if (timer || shown === null || distance === 0) return;
      const wait = nextMoveAt(moved, shown) - performance.now();
      if (wait <= 0) move();
      else timer = window.setTimeout(move, wait);
    };
    // Whether presses are still to be shown: a distance to go, or a move whose frame is not done.
    const report = () => {
      const el = area.current;
      if (!el) return;
      const moving = distance !== 0 || shown === null;
      if (moving !== 'keyScroll' in el.dataset) {
        if (moving) el.dataset.keyScroll = 'moving';
        else delete el.dataset.keyScroll;
      }
    };
    const move = () => {
      timer = 0;
      const el = area.current;
      if (!el || distance === 0) return;
      moved = performance.now();
      shown = null;
      el.scrollTop += distance;
      distance = 0;
      // The task after the next frame runs once that frame has been laid out and painted.
      frame = requestAnimationFrame(() => {
        frameDone = window.setTimeout(() => {
          shown = performance.now();
          plan();
          report();
        }, 0);
      });
    };
    const onKeyDown = (e: KeyboardEvent) => {
      const el = area.current;
      if (!el) return;
      const step = scrollKeyStep(e, el.clientHeight, document.querySelector('.modal-backdrop') !== null);
      if (step === null) return;
      e.preventDefault();
      onKeyRef.current();
      noteKeyMotion();
      distance += step;
      plan();
      report();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      if (area.current) delete area.current.dataset.keyScroll;
      clearTimeout(timer);
      cancelAnimationFrame(frame);
      clearTimeout(frameDone);
    };
  }, [area]);
}
