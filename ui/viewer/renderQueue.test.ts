import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RENDER_CANCELLED, RenderQueue } from './renderQueue';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Requests a slot and records when it is granted. */
function request(queue: RenderQueue, name: string, granted: string[], low = false, signal?: AbortSignal) {
  const p = queue.acquire(low, signal).then((release) => {
    granted.push(name);
    return release;
  });
  p.catch(() => {});
  return p;
}

describe('render slots', () => {
  it('grants two at once; pages go before thumbnails, first come first served within a priority', async () => {
    const q = new RenderQueue();
    const granted: string[] = [];
    const thumb1 = request(q, 'thumb1', granted, true);
    const page1 = request(q, 'page1', granted);
    request(q, 'thumb2', granted, true);
    request(q, 'page2', granted);
    const page3 = request(q, 'page3', granted);
    await vi.runAllTimersAsync();
    expect(granted).toEqual(['page1', 'page2']);
    expect(q.active).toBe(2);
    (await page1)();
    await vi.runAllTimersAsync();
    expect(granted).toEqual(['page1', 'page2', 'page3']);
    (await page3)();
    await vi.runAllTimersAsync();
    expect(granted.slice(3)).toEqual(['thumb1']);
    expect(q.waiting).toBe(1);
    void thumb1;
  });

  it('counts a release once however often it is called', async () => {
    const q = new RenderQueue();
    const granted: string[] = [];
    const a = request(q, 'a', granted);
    request(q, 'b', granted);
    request(q, 'c', granted);
    request(q, 'd', granted);
    await vi.runAllTimersAsync();
    const release = await a;
    release();
    release();
    release();
    await vi.runAllTimersAsync();
    expect(granted).toEqual(['a', 'b', 'c']);
    expect(q.active).toBe(2);
  });

  it('refuses an aborted request at once and drops one that aborts while waiting', async () => {
    const q = new RenderQueue();
    const granted: string[] = [];
    const before = new AbortController();
    before.abort();
    await expect(q.acquire(false, before.signal)).rejects.toThrow(RENDER_CANCELLED);

    request(q, 'a', granted);
    request(q, 'b', granted);
    const later = new AbortController();
    const waiting = request(q, 'c', granted, false, later.signal);
    const d = request(q, 'd', granted);
    await vi.runAllTimersAsync();
    later.abort();
    await expect(waiting).rejects.toThrow(RENDER_CANCELLED);
    expect(q.waiting).toBe(1);
    void d;
  });
});

describe('slots of drawings given up', () => {
  it('a slot comes back at once when its signal aborts, and its later release does not count again', async () => {
    const q = new RenderQueue();
    const granted: string[] = [];
    const gone = new AbortController();
    const a = request(q, 'a', granted, false, gone.signal);
    request(q, 'b', granted);
    request(q, 'c', granted);
    request(q, 'd', granted);
    await vi.runAllTimersAsync();
    expect(granted).toEqual(['a', 'b']);
    // The drawing of "a" is given up while it still waits for its page: its slot goes to "c".
    gone.abort();
    await vi.runAllTimersAsync();
    expect(granted).toEqual(['a', 'b', 'c']);
    expect(q.active).toBe(2);
    (await a)();
    await vi.runAllTimersAsync();
    expect(granted).toEqual(['a', 'b', 'c']);
    expect(q.active).toBe(2);
  });
});

describe('holds while a page opens', () => {
  it('a hold from pages lets only the page being opened through, then the rest in priority order', async () => {
    const q = new RenderQueue();
    const granted: string[] = [];
    const release = q.hold(1500, 1);
    request(q, 'thumb', granted, true);
    request(q, 'page2', granted);
    const first = q.acquire(0).then((r) => {
      granted.push('page1');
      return r;
    });
    await vi.advanceTimersByTimeAsync(10);
    expect(granted).toEqual(['page1']);
    expect(q.waiting).toBe(2);
    release();
    await vi.advanceTimersByTimeAsync(10);
    expect(granted).toEqual(['page1', 'page2']);
    (await first)();
    await vi.advanceTimersByTimeAsync(10);
    expect(granted).toEqual(['page1', 'page2', 'thumb']);
  });

  it('a hold ends by itself after its time, and a hold of thumbnails keeps pages going', async () => {
    const q = new RenderQueue();
    const granted: string[] = [];
    q.hold(1500, 1);
    const low = q.hold(5000, 2);
    request(q, 'thumb', granted, true);
    request(q, 'page2', granted);
    await vi.advanceTimersByTimeAsync(1499);
    expect(granted).toEqual([]);
    await vi.advanceTimersByTimeAsync(2);
    expect(granted).toEqual(['page2']);
    low();
    low();
    await vi.advanceTimersByTimeAsync(10);
    expect(granted).toEqual(['page2', 'thumb']);
  });

  it('the page being opened goes before pages that asked earlier', async () => {
    const q = new RenderQueue(1);
    const granted: string[] = [];
    const a = request(q, 'a', granted);
    await vi.runAllTimersAsync();
    request(q, 'b', granted);
    await vi.runAllTimersAsync();
    const target = q.acquire(0).then((r) => (granted.push('target'), r));
    (await a)();
    await vi.runAllTimersAsync();
    expect(granted).toEqual(['a', 'target']);
    (await target)();
    await vi.runAllTimersAsync();
    expect(granted).toEqual(['a', 'target', 'b']);
  });
});
