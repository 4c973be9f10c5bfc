// Whether the page lets go of an object: the test run exposes the collector (vite.config.ts).

import { expect, vi } from 'vitest';

/** Waits until the collector has taken what the reference points to; fails after 20 s. */
export async function expectCollected(ref: WeakRef<object>): Promise<void> {
  const gc = (globalThis as { gc?: () => void }).gc;
  expect(gc).toBeTypeOf('function');
  await vi.waitFor(
    () => {
      gc!();
      expect(ref.deref() === undefined).toBe(true);
    },
    { timeout: 20_000 },
  );
}
