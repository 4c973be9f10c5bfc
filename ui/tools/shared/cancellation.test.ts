import { describe, expect, it } from 'vitest';
import { isCancelled, throwIfCancelled, yieldToEventLoop } from './cancellation';

describe('throwIfCancelled', () => {
  it('passes while the signal is clear and ends with the cancelled error once it is set', () => {
    const controller = new AbortController();
    expect(() => throwIfCancelled(controller.signal)).not.toThrow();
    expect(() => throwIfCancelled(undefined)).not.toThrow();
    controller.abort();
    let caught: unknown;
    try {
      throwIfCancelled(controller.signal);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(Error);
    expect((caught as Error).name).toBe('AbortError');
    expect((caught as Error).message).toBe('Cancelled');
    expect(isCancelled(caught)).toBe(true);
    expect(isCancelled(new Error('Cancelled'))).toBe(false);
  });
});

describe('yieldToEventLoop', () => {
  it('resumes in a later task, after the microtasks queued before it', async () => {
    const order: string[] = [];
    const pause = yieldToEventLoop().then(() => order.push('resumed'));
    queueMicrotask(() => order.push('microtask'));
    await Promise.resolve();
    expect(order).toEqual(['microtask']);
    await pause;
    expect(order).toEqual(['microtask', 'resumed']);
  });
});
