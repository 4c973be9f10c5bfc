// Which pages of a long document have their full stage mounted: only those near the view (page
// stages and thumbnails alike). Every other page stands as a light box of its height, so that the
// scroll area keeps its size and position and a 1,000-page document opens without building 2,000
// stages in one task.

import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { afterKeyMotion, keysMoving } from './keyMotion';

/** First and last page (1-based, inclusive) whose full stage is mounted. */
export type PageRange = readonly [number, number];

interface Edges {
  top: number;
  bottom: number;
}

/**
 * The pages whose boxes reach into [top, bottom]: boxes stand in page order from top to bottom, so
 * the first is found by bisection and the rest by walking on. `edgesOf(i)` gives box i (0-based).
 * Answers null when there is no box.
 */
export function pagesWithin(count: number, edgesOf: (index: number) => Edges, top: number, bottom: number): PageRange | null {
  if (count <= 0) return null;
  let lo = 0;
  let hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (edgesOf(mid).bottom >= top) hi = mid;
    else lo = mid + 1;
  }
  let last = lo;
  while (last + 1 < count && edgesOf(last + 1).top <= bottom) last++;
  return [lo + 1, last + 1];
}

/** Whether page n gets its full stage: inside the range, or one of the pages always kept. */
export function isMounted(n: number, range: PageRange, kept: readonly (number | null | undefined)[]): boolean {
  return (n >= range[0] && n <= range[1]) || kept.includes(n);
}

/**
 * How many boxes of a long list are in the page while it is being built: `first` at once, then
 * `step` more in each following task until all `count` are, so that building the boxes of 1,000
 * pages never holds the page for long and the first page is drawn meanwhile. Boxes are only ever
 * added; a list that grows later (pages inserted) grows the same way.
 */
export function useGrowingCount(count: number, first = GROW_FIRST, step = GROW_STEP): number {
  const [grown, setGrown] = useState(() => Math.min(count, first));
  const shown = Math.min(count, Math.max(grown, Math.min(count, first)));
  useEffect(() => {
    if (shown >= count) return;
    // Each step is rendered as a transition, in short slices: its boxes are made between other
    // tasks and only put in place at the end, so a step never holds the page for long.
    const timer = setTimeout(() => startTransition(() => setGrown((n) => Math.max(n, shown) + step)), 0);
    return () => clearTimeout(timer);
  }, [shown, count, step]);
  return shown;
}
export const GROW_FIRST = 40;
export const GROW_STEP = 160;

/** The first pages until the view has been measured: page 1 and a few after it. */
export function initialRange(count: number, pages = 3): PageRange {
  return [1, Math.max(1, Math.min(count, pages))];
}

/**
 * Keeps the range of pages near the view of a scrolling element: `boxes` holds one child per page
 * in page order; the range is measured again on scroll (once per frame, and once held keys moving
 * the view have stopped, not on the way), on resize of either, and whenever `layoutKey` changes. `margin` is how far beyond the view boxes count as near.
 */
export function useMountWindow(scroller: RefObject<HTMLElement | null>, boxes: RefObject<HTMLElement | null>, count: number, margin: (viewHeight: number) => number, layoutKey: unknown): PageRange {
  const [range, setRange] = useState<PageRange>(() => initialRange(count));
  const frame = useRef(0);
  const marginRef = useRef(margin);
  marginRef.current = margin;
  const countRef = useRef(count);
  countRef.current = count;

  const measure = useCallback(() => {
    frame.current = 0;
    // Held keys moving the view mount nothing on the way; the range follows once they stop.
    if (keysMoving()) return;
    const area = scroller.current;
    const list = boxes.current;
    if (!area || !list) return;
    const children = list.children;
    const n = Math.min(countRef.current, children.length);
    const view = area.getBoundingClientRect();
    if (view.height === 0 && view.width === 0) return;
    const m = marginRef.current(view.height);
    const found = pagesWithin(n, (i) => children[i].getBoundingClientRect(), view.top - m, view.bottom + m);
    if (!found) return;
    setRange((old) => (old[0] === found[0] && old[1] === found[1] ? old : found));
  }, [scroller, boxes]);

  const schedule = useCallback(() => {
    if (!frame.current) frame.current = requestAnimationFrame(measure);
  }, [measure]);

  useLayoutEffect(() => {
    measure();
  }, [measure, layoutKey]);

  // Boxes added to a list being built are measured with the next frame, not at once: the frame
  // lays them out anyway, and a list that grows in steps is not laid out twice per step.
  useEffect(() => {
    schedule();
  }, [count, schedule]);

  useEffect(() => {
    const area = scroller.current;
    const list = boxes.current;
    if (!area) return;
    area.addEventListener('scroll', schedule, { passive: true });
    const stopped = afterKeyMotion(schedule);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    observer?.observe(area);
    if (list) observer?.observe(list);
    return () => {
      area.removeEventListener('scroll', schedule);
      stopped();
      observer?.disconnect();
      if (frame.current) cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [scroller, boxes, schedule]);

  return range;
}
