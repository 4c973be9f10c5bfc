// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { KEY_MOTION_SETTLE_MS, noteKeyMotion } from './keyMotion';
import { isMounted, pagesWithin, useGrowingCount, useMountWindow, type PageRange } from './mountWindow';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('pages near the view', () => {
  // Boxes of 100 px with 20 px between them: box i spans [120 i, 120 i + 100].
  const edges = (i: number) => ({ top: 120 * i, bottom: 120 * i + 100 });
  it.each([
    ['a view inside the first box', 0, 50, [1, 1]],
    ['a view over a gap holds the box after it', 101, 119, [2, 2]],
    ['a view across three boxes', 150, 400, [2, 4]],
    ['a view in the middle of a long list', 60000, 60840, [501, 508]],
    ['a view past the end keeps the last box', 200000, 200500, [1000, 1000]],
  ])('%s', (_name, top, bottom, range) => {
    expect(pagesWithin(1000, edges, top, bottom)).toEqual(range);
  });
  it('answers nothing for no boxes', () => {
    expect(pagesWithin(0, edges, 0, 100)).toBeNull();
  });
  it('keeps the pages the view holds on to outside the range', () => {
    expect(isMounted(500, [1, 3], [499, 500, 501, null])).toBe(true);
    expect(isMounted(502, [1, 3], [499, 500, 501, null])).toBe(false);
    expect(isMounted(3, [1, 3], [])).toBe(true);
  });
});

/** A React root for each test of the block, with fake timers, unmounted after it; `setUp` runs first. */
function rootPerTest(setUp: () => void): () => Root {
  let root: Root;
  beforeEach(() => {
    vi.useFakeTimers();
    setUp();
    root = createRoot(document.createElement('div'));
  });
  afterEach(() => {
    act(() => root.unmount());
    vi.useRealTimers();
  });
  return () => root;
}

describe('a long list built over several tasks', () => {
  const seen: number[] = [];
  function Probe({ count, first, step }: { count: number; first?: number; step?: number }) {
    seen.push(useGrowingCount(count, first, step));
    return null;
  }
  const root = rootPerTest(() => {
    seen.length = 0;
  });
  /** Runs the pending tasks one at a time, letting React commit after each, until none is left. */
  async function settle() {
    for (let i = 0; i < 100 && vi.getTimerCount() > 0; i++) {
      await act(async () => {
        await vi.advanceTimersToNextTimerAsync();
      });
    }
  }

  it('starts with the first boxes and adds a step in each following task until all are there', async () => {
    act(() => root().render(<Probe count={1000} first={40} step={300} />));
    expect(seen.at(-1)).toBe(40);
    await act(async () => {
      await vi.advanceTimersToNextTimerAsync();
    });
    expect(seen.at(-1)).toBe(340);
    await settle();
    expect(seen.at(-1)).toBe(1000);
    // Every state on the way stays within the list and never shrinks.
    expect(seen.every((n, i) => n <= 1000 && (i === 0 || n >= seen[i - 1]))).toBe(true);
    expect(new Set(seen)).toEqual(new Set([40, 340, 640, 940, 1000]));
  });

  it('a short list is whole at once, and a list that grows later grows in steps again', async () => {
    act(() => root().render(<Probe count={12} first={40} step={300} />));
    expect(seen.at(-1)).toBe(12);
    await settle();
    expect(seen.at(-1)).toBe(12);
    act(() => root().render(<Probe count={800} first={40} step={300} />));
    expect(seen.at(-1)).toBe(40);
    await settle();
    expect(seen.at(-1)).toBe(800);
    // Fewer pages (pages deleted): never more boxes than pages.
    act(() => root().render(<Probe count={5} first={40} step={300} />));
    expect(seen.at(-1)).toBe(5);
  });
});

describe('the range near the view', () => {
  // A scroll area 500 px high over boxes 90 px high, one every 100 px, scrolled `offset` px down.
  let offset = 0;
  const ranges: PageRange[] = [];
  const area = document.createElement('div');
  const list = document.createElement('div');
  area.getBoundingClientRect = () => ({ top: 0, bottom: 500, left: 0, right: 800, width: 800, height: 500 }) as DOMRect;
  for (let i = 0; i < 200; i++) {
    const box = document.createElement('div');
    box.getBoundingClientRect = () => ({ top: i * 100 - offset, bottom: i * 100 - offset + 90 }) as DOMRect;
    list.appendChild(box);
  }
  function Probe() {
    ranges.push(useMountWindow({ current: area }, { current: list }, 200, () => 0, 'layout'));
    return null;
  }
  const root = rootPerTest(() => {
    offset = 0;
    ranges.length = 0;
  });
  const scrollTo = async (top: number) => {
    offset = top;
    area.dispatchEvent(new Event('scroll'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(20);
    });
  };

  it('follows scrolling, but not held keys moving the view until they stop', async () => {
    act(() => root().render(<Probe />));
    expect(ranges.at(-1)).toEqual([1, 6]);
    await scrollTo(1000);
    expect(ranges.at(-1)).toEqual([11, 16]);
    noteKeyMotion();
    await scrollTo(3000);
    await scrollTo(5000);
    expect(ranges.at(-1)).toEqual([11, 16]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(KEY_MOTION_SETTLE_MS);
    });
    expect(ranges.at(-1)).toEqual([51, 56]);
  });
});
