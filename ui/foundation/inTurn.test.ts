import { describe, expect, it } from 'vitest';
import { expectCollected } from '../tests/unit/collection';
import { inTurn } from './inTurn';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('inTurn', () => {
  it('starts each task once the one before has ended, also when it failed', async () => {
    const turn = inTurn();
    const first = deferred<string>();
    const aStarted = deferred<void>();
    const started: string[] = [];
    const a = turn(() => {
      started.push('a');
      aStarted.resolve();
      return first.promise;
    });
    const b = turn(async () => {
      started.push('b');
      return 'b';
    });
    await aStarted.promise;
    expect(started).toEqual(['a']);
    first.reject(new Error('broken file'));
    await expect(a).rejects.toThrow('broken file');
    await expect(b).resolves.toBe('b');
    expect(started).toEqual(['a', 'b']);
  });

  // A turn lives as long as its owner (the window's opening of documents): it must not keep the
  // last document it opened after that document's tab is closed.
  it('keeps nothing of a task that has ended', async () => {
    const turn = inTurn();
    const made = await (async () => {
      const value = { bytes: new Uint8Array(1024) };
      const ref = new WeakRef(value);
      await turn(async () => value);
      return ref;
    })();
    // Collected once the turn's own bookkeeping of the task has settled (a failed check must not
    // hold the value itself, or it would keep it alive).
    await expectCollected(made);
  });
});
