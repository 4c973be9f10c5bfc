// Keeps the page the user is looking at where it is on screen while page boxes above it are added
// or resized (a long document's list is laid out in steps, and each page's box takes its own size
// once read). WebKitGTK has no CSS scroll anchoring, so the view does it itself: the page at the
// reference line and its offset from the area's top are recorded whenever the view scrolls, and
// after every layout change of the page stack the area is scrolled so that page is back at that
// offset.

import { useCallback, useEffect, useRef, type RefObject } from 'react';

/** The page stages of a stack in page order (staged ones, laid out hidden, left out). */
export function stagesIn(stack: HTMLElement | null): HTMLElement[] {
  if (!stack) return [];
  return Array.from(stack.querySelectorAll<HTMLElement>(':scope > .page-stage:not(.page-staged)'));
}

/** The stage whose box scores best against a reference line (0 when it spans it; first on a tie). */
export function stageAtLine(stages: HTMLElement[], line: number): HTMLElement | null {
  if (stages.length === 0) return null;
  // Stages stand in page order from top to bottom: find the first whose bottom reaches the line.
  let lo = 0;
  let hi = stages.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (stages[mid].getBoundingClientRect().bottom >= line) hi = mid;
    else lo = mid + 1;
  }
  let best: HTMLElement | null = null;
  let bestScore = Infinity;
  for (const i of [lo - 1, lo, lo + 1]) {
    const s = stages[i];
    if (!s) continue;
    const r = s.getBoundingClientRect();
    const score = r.top <= line && r.bottom >= line ? 0 : Math.min(Math.abs(r.top - line), Math.abs(r.bottom - line));
    if (score < bestScore) {
      best = s;
      bestScore = score;
    }
  }
  return best;
}

/** The reference line of a scroll area: min(180, a third of its height) below its top. */
export function referenceLine(area: DOMRect): number {
  return area.top + Math.min(180, area.height / 3);
}

export interface ScrollAnchor {
  page: number;
  /** The page box's top relative to the area's top, in layout pixels. */
  offset: number;
}

/** The scroll change that brings the anchor's box back to its offset (0 when it is there or gone). */
export function anchorCorrection(anchor: ScrollAnchor, areaTop: number, stageTop: number | null): number {
  if (stageTop === null) return 0;
  const delta = stageTop - areaTop - anchor.offset;
  return Math.abs(delta) < 0.5 ? 0 : delta;
}

/**
 * Anchors the view of `area` on the page at its reference line while `enabled`. Answers `record`,
 * which the view calls right after it scrolls by itself (navigation, zoom), so that its own scroll
 * is what later layout changes keep.
 */
export function useScrollAnchor(area: RefObject<HTMLElement | null>, stack: RefObject<HTMLElement | null>, enabled: boolean): () => void {
  const anchorRef = useRef<ScrollAnchor | null>(null);
  const enabledRef = useRef(enabled);
  enabledRef.current = enabled;

  const stageOf = (page: number): HTMLElement | null => stack.current?.querySelector<HTMLElement>(`:scope > .page-stage[data-page="${page}"]:not(.page-staged)`) ?? null;

  const record = useCallback(() => {
    const el = area.current;
    if (!el || !enabledRef.current) {
      anchorRef.current = null;
      return;
    }
    const a = el.getBoundingClientRect();
    const stage = stageAtLine(stagesIn(stack.current), referenceLine(a));
    const page = stage ? Number(stage.dataset.page) : NaN;
    anchorRef.current = stage && Number.isFinite(page) ? { page, offset: stage.getBoundingClientRect().top - a.top } : null;
  }, [area, stack]);

  useEffect(() => {
    const el = area.current;
    const list = stack.current;
    if (!el || !list || typeof ResizeObserver === 'undefined') return;
    const restore = () => {
      const anchor = anchorRef.current;
      if (!anchor || !enabledRef.current) return;
      const stage = stageOf(anchor.page);
      const delta = anchorCorrection(anchor, el.getBoundingClientRect().top, stage ? stage.getBoundingClientRect().top : null);
      if (delta !== 0) el.scrollTop += delta;
      record();
    };
    el.addEventListener('scroll', record, { passive: true });
    // The stack's box changes with every box added or resized in it; the observer reports that
    // after layout and before the frame is painted.
    const observer = new ResizeObserver(restore);
    observer.observe(list);
    record();
    return () => {
      el.removeEventListener('scroll', record);
      observer.disconnect();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [area, stack, record]);

  useEffect(() => {
    if (!enabled) anchorRef.current = null;
    else record();
  }, [enabled, record]);

  return record;
}
