import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A stand-in for the parse worker: it answers every task after `answerMs` with the task's name.
class FakeWorker {
  static made: FakeWorker[] = [];
  static answerMs = 10;
  terminated = false;
  private listeners = new Map<string, Set<(event: unknown) => void>>();
  constructor() {
    FakeWorker.made.push(this);
  }
  addEventListener(type: string, listener: (event: unknown) => void): void {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: (event: unknown) => void): void {
    this.listeners.get(type)?.delete(listener);
  }
  postMessage(message: { id: number; task: string }): void {
    setTimeout(() => {
      if (this.terminated) return;
      for (const l of Array.from(this.listeners.get('message') ?? [])) l({ data: { id: message.id, ok: true, value: message.task } });
    }, FakeWorker.answerMs);
  }
  terminate(): void {
    this.terminated = true;
  }
}

async function runner() {
  vi.resetModules();
  return import('./runner');
}

describe('the parse worker after documents were released', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    FakeWorker.made = [];
    vi.stubGlobal('Worker', FakeWorker);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('is ended once idle for the time asked, and the next task starts a new one', async () => {
    const { runParseTask, endParseWorkerWhenIdle } = await runner();
    const first = runParseTask('read', new Uint8Array([1]));
    await vi.advanceTimersByTimeAsync(10);
    await expect(first).resolves.toBe('read');
    const ended = vi.fn();
    endParseWorkerWhenIdle(5000, ended);
    await vi.advanceTimersByTimeAsync(4999);
    expect(FakeWorker.made[0].terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeWorker.made[0].terminated).toBe(true);
    expect(ended).toHaveBeenCalledTimes(1);

    const next = runParseTask('strip', new Uint8Array([2]));
    await vi.advanceTimersByTimeAsync(10);
    await expect(next).resolves.toBe('strip');
    expect(FakeWorker.made).toHaveLength(2);
    expect(FakeWorker.made[1].terminated).toBe(false);
    // The end was done: nothing more ends the new worker by itself.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeWorker.made[1].terminated).toBe(false);
    expect(ended).toHaveBeenCalledTimes(1);
  });

  it('waits for running and queued tasks, and ends the idle time after the last of them', async () => {
    const { runParseTask, endParseWorkerWhenIdle } = await runner();
    FakeWorker.answerMs = 3000;
    try {
      const a = runParseTask('read', new Uint8Array([1]));
      const b = runParseTask('read', new Uint8Array([2]));
      endParseWorkerWhenIdle(1000);
      // Both tasks take 3 s each: the worker serves them to the end.
      await vi.advanceTimersByTimeAsync(6000);
      await expect(Promise.all([a, b])).resolves.toEqual(['read', 'read']);
      expect(FakeWorker.made[0].terminated).toBe(false);
      await vi.advanceTimersByTimeAsync(999);
      expect(FakeWorker.made[0].terminated).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(FakeWorker.made[0].terminated).toBe(true);
      expect(FakeWorker.made).toHaveLength(1);
    } finally {
      FakeWorker.answerMs = 10;
    }
  });

  it('starts no worker and ends nothing when none runs', async () => {
    const { endParseWorkerWhenIdle } = await runner();
    const ended = vi.fn();
    endParseWorkerWhenIdle(100, ended);
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeWorker.made).toHaveLength(0);
    expect(ended).not.toHaveBeenCalled();
  });
});
