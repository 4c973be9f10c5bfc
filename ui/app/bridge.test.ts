import { afterEach, describe, expect, it, vi } from 'vitest';
import { errorText, invoke, listen, toBytes } from './bridge';

type Shell = NonNullable<Window['__ZARVO_SHELL__']>;

function installShell(shell: Partial<Shell>) {
  (globalThis as { window?: unknown }).window = { __ZARVO_SHELL__: shell };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe('byte answers', () => {
  it('gives equal new arrays for raw and JSON byte answers', () => {
    const raw = new Uint8Array([1, 2, 255]).buffer;
    const fromRaw = toBytes(raw);
    const fromList = toBytes([1, 2, 255]);
    const fromView = toBytes(new Uint8Array([9, 1, 2, 255, 9]).subarray(1, 4));
    expect(Array.from(fromRaw)).toEqual([1, 2, 255]);
    expect(Array.from(fromList)).toEqual([1, 2, 255]);
    expect(Array.from(fromView)).toEqual([1, 2, 255]);
    fromRaw[0] = 7;
    expect(new Uint8Array(raw)[0]).toBe(1); // a copy, never the answer itself
    expect(() => toBytes('nope')).toThrow();
  });
});

describe('failures', () => {
  it('always become text', async () => {
    expect(errorText('UPDATE_BUSY')).toBe('UPDATE_BUSY');
    expect(errorText(new Error('Cancelled'))).toBe('Cancelled');
    expect(errorText({ code: 1 })).toBe('{"code":1}');
    installShell({ invoke: () => Promise.reject(new Error('boom')) });
    await expect(invoke('x')).rejects.toBe('boom');
  });

  it('outside the shell every call fails', async () => {
    await expect(invoke('take_pending_pdf_paths')).rejects.toMatch(/desktop application/);
  });
});

describe('listen', () => {
  it('drops a subscription granted after its screen has gone', async () => {
    const off = vi.fn();
    let grant: (u: () => void) => void = () => {};
    installShell({ listen: () => new Promise<() => void>((resolve) => (grant = resolve)) });
    const handler = vi.fn();
    const stop = listen('zarvo-pdf-open-files', handler);
    stop();
    grant(off);
    await Promise.resolve();
    await Promise.resolve();
    expect(off).toHaveBeenCalledTimes(1);
  });

  it('ignores deliveries after the screen has gone', async () => {
    let deliver: (d: { event: string; payload: unknown }) => void = () => {};
    installShell({
      listen: (_e, h) => {
        deliver = h;
        return Promise.resolve(() => {});
      },
    });
    const handler = vi.fn();
    const stop = listen<string[]>('zarvo-pdf-open-files', handler);
    await Promise.resolve();
    deliver({ event: 'zarvo-pdf-open-files', payload: ['/a.pdf'] });
    stop();
    deliver({ event: 'zarvo-pdf-open-files', payload: ['/b.pdf'] });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith(['/a.pdf']);
  });
});
