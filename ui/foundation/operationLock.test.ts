import { describe, expect, it } from 'vitest';
import { createOperationLock } from './operationLock';

describe('operation lock', () => {
  it('lets only one operation take lock and busy flag until it releases them', () => {
    const shown: boolean[] = [];
    const lock = createOperationLock((busy) => shown.push(busy));
    expect(lock.take()).toBe(true);
    expect(lock.take()).toBe(false);
    expect(lock.takeBusy()).toBe(false);
    expect([lock.locked(), lock.busy(), lock.held()]).toEqual([true, true, true]);
    lock.release();
    expect(lock.held()).toBe(false);
    expect(lock.take()).toBe(true);
    expect(shown).toEqual([true, false, true]);
  });

  it('refuses the lock while only the busy flag is held, and keeps the flag shown until both are free', () => {
    const shown: boolean[] = [];
    const lock = createOperationLock((busy) => shown.push(busy));
    expect(lock.takeBusy()).toBe(true);
    expect(lock.take()).toBe(false);
    expect(lock.locked()).toBe(false);
    lock.releaseBusy();
    expect(lock.take()).toBe(true);
    lock.release();
    expect(shown).toEqual([true, false, true, false]);
  });
});
