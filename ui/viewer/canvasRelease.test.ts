// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RELEASE_AFTER_BYTES, RELEASE_QUIET_MS, releaseCanvas, releaseCanvasesIn, replaceHostChildren } from './canvasRelease';
import { releaseShellMemory } from '../foundation/bridge';

vi.mock('../foundation/bridge', () => ({ releaseShellMemory: vi.fn() }));

function canvas(width = 300, height = 200): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  return c;
}

describe('canvases the viewer drops', () => {
  it('a host given new content frees the canvases it drops and keeps the one it shows again', () => {
    const host = document.createElement('div');
    const frame = canvas(120, 80);
    const old = canvas();
    host.append(frame, old);
    const fresh = canvas(640, 480);
    replaceHostChildren(host, [frame, fresh]);
    expect(Array.from(host.children)).toEqual([frame, fresh]);
    expect([old.width, old.height]).toEqual([0, 0]);
    expect([frame.width, frame.height]).toEqual([120, 80]);
    expect([fresh.width, fresh.height]).toEqual([640, 480]);
  });

  it('a host that goes away frees every canvas in it and is left empty', () => {
    const host = document.createElement('div');
    const a = canvas();
    const b = canvas();
    const text = document.createElement('span');
    host.append(a, text, b);
    releaseCanvasesIn(host);
    expect(host.children.length).toBe(0);
    expect([a.width, a.height, b.width, b.height]).toEqual([0, 0, 0, 0]);
  });
});

describe('memory given back after many canvases were dropped', () => {
  // A page canvas of 1024 × 1024 pixels: 4 MiB.
  const PAGE_BYTES = 1024 * 1024 * 4;
  const pagesToThreshold = RELEASE_AFTER_BYTES / PAGE_BYTES;
  const released = vi.mocked(releaseShellMemory);

  beforeEach(() => {
    vi.useFakeTimers();
    released.mockClear();
    // One canvas of the whole threshold asks once, and the count starts from nothing.
    releaseCanvas(canvas(2048, RELEASE_AFTER_BYTES / 2048 / 4));
    vi.advanceTimersByTime(RELEASE_QUIET_MS);
    expect(released).toHaveBeenCalledTimes(1);
    released.mockClear();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('asks the shell once, after the drops stop, when they add up to the threshold', () => {
    for (let i = 0; i < pagesToThreshold + 10; i++) {
      releaseCanvas(canvas(1024, 1024));
      // Scrolling on: a page leaves the view every half of the quiet time.
      vi.advanceTimersByTime(RELEASE_QUIET_MS / 2);
    }
    expect(released).not.toHaveBeenCalled();
    vi.advanceTimersByTime(RELEASE_QUIET_MS);
    expect(released).toHaveBeenCalledTimes(1);
    // The count starts again: a few more pages ask nothing.
    for (let i = 0; i < 3; i++) releaseCanvas(canvas(1024, 1024));
    vi.advanceTimersByTime(RELEASE_QUIET_MS * 2);
    expect(released).toHaveBeenCalledTimes(1);
  });

  it('does not ask below the threshold, and canvases already empty count nothing', () => {
    for (let i = 0; i < pagesToThreshold - 1; i++) releaseCanvas(canvas(1024, 1024));
    for (let i = 0; i < 1000; i++) releaseCanvas(canvas(0, 0));
    vi.advanceTimersByTime(RELEASE_QUIET_MS * 5);
    expect(released).not.toHaveBeenCalled();
    // Hosts that go away count their canvases as well.
    const host = document.createElement('div');
    host.append(canvas(1024, 1024));
    releaseCanvasesIn(host);
    vi.advanceTimersByTime(RELEASE_QUIET_MS);
    expect(released).toHaveBeenCalledTimes(1);
  });
});
