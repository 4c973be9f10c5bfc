// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, useRef } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { anchorCorrection, useScrollAnchor } from './scrollAnchor';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('the correction that brings the anchored page back', () => {
  it.each([
    ['the page moved down by 300 px', { page: 5, offset: 40 }, 0, 340, 300],
    ['the page moved up', { page: 5, offset: 40 }, 100, 90, -50],
    ['the page is where it was', { page: 5, offset: 40 }, 100, 140, 0],
    ['less than half a pixel is left alone', { page: 5, offset: 40 }, 0, 40.3, 0],
    ['a page no longer in the list is not followed', { page: 5, offset: 40 }, 0, null, 0],
  ])('%s', (_name, anchor, areaTop, stageTop, expected) => {
    expect(anchorCorrection(anchor, areaTop, stageTop)).toBe(expected);
  });
});

// A scroll area 600 px high at the top of the window over a stack of page boxes whose heights the
// test sets; boxes stand 20 px apart below 24 px of padding, as in the viewer.
const AREA_HEIGHT = 600;
let heights: number[] = [];
let scrollTop = 0;
let observed: (() => void) | null = null;

class FakeResizeObserver {
  constructor(private readonly callback: () => void) {}
  observe() {
    observed = this.callback;
  }
  disconnect() {
    observed = null;
  }
  unobserve() {}
}

function top(index: number): number {
  let y = 24 - scrollTop;
  for (let i = 0; i < index; i++) y += heights[i] + 20;
  return y;
}

function rect(t: number, h: number): DOMRect {
  return { top: t, bottom: t + h, left: 0, right: 800, width: 800, height: h, x: 0, y: t, toJSON: () => ({}) } as DOMRect;
}

let api: { record: () => void } | null = null;
function View({ enabled }: { enabled: boolean }) {
  const area = useRef<HTMLDivElement | null>(null);
  const stack = useRef<HTMLDivElement | null>(null);
  const record = useScrollAnchor(area, stack, enabled);
  api = { record };
  return (
    <div
      ref={(el) => {
        area.current = el;
        if (!el) return;
        el.getBoundingClientRect = () => rect(0, AREA_HEIGHT);
        Object.defineProperty(el, 'scrollTop', { configurable: true, get: () => scrollTop, set: (v: number) => (scrollTop = Math.max(0, v)) });
      }}
    >
      <div ref={stack}>
        {heights.map((_, i) => (
          <div
            key={i}
            className="page-stage"
            data-page={i + 1}
            ref={(el) => {
              if (el) el.getBoundingClientRect = () => rect(top(i), heights[i]);
            }}
          />
        ))}
      </div>
    </div>
  );
}

describe('the page in view stays where it is while boxes change', () => {
  let root: Root;
  let host: HTMLElement;
  const original = globalThis.ResizeObserver;
  beforeEach(() => {
    (globalThis as { ResizeObserver: unknown }).ResizeObserver = FakeResizeObserver;
    heights = Array.from({ length: 50 }, () => 1000);
    scrollTop = 0;
    host = document.createElement('div');
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    (globalThis as { ResizeObserver: unknown }).ResizeObserver = original;
  });

  const scrollTo = (y: number) => {
    scrollTop = y;
    host.firstElementChild?.dispatchEvent(new Event('scroll'));
  };
  // Page 31 (index 30) at the reference line, 60 px above the area's top.
  const ANCHOR_AT = 24 + 30 * 1020 + 60;

  it('boxes above the page that grow or shrink leave the page where it was on screen', () => {
    act(() => root.render(<View enabled />));
    scrollTo(ANCHOR_AT);
    const before = top(30);
    heights[3] = 1400;
    heights[10] = 700;
    heights[29] = 1300;
    observed?.();
    expect(top(30)).toBeCloseTo(before, 5);
    expect(scrollTop).toBe(ANCHOR_AT + 400);
  });

  it('boxes below the page change nothing', () => {
    act(() => root.render(<View enabled />));
    scrollTo(ANCHOR_AT);
    heights[40] = 3000;
    observed?.();
    expect(scrollTop).toBe(ANCHOR_AT);
  });

  it('a scroll of the view itself, recorded, is what later changes keep', () => {
    act(() => root.render(<View enabled />));
    scrollTo(ANCHOR_AT);
    // The view goes to page 45 by itself (no scroll event yet) and records it.
    scrollTop = 24 + 44 * 1020 - 16;
    api?.record();
    const before = top(44);
    heights[0] = 2000;
    observed?.();
    expect(top(44)).toBeCloseTo(before, 5);
  });

  it('without anchoring (single page layout) the view is left alone', () => {
    act(() => root.render(<View enabled={false} />));
    scrollTo(ANCHOR_AT);
    heights[3] = 1400;
    observed?.();
    expect(scrollTop).toBe(ANCHOR_AT);
  });
});
