import { afterEach, describe, expect, it } from 'vitest';
import { failureMessage, invoke, invokeBytes, listen, toBytes, type ShellInterface } from './bridge';

const g = globalThis as unknown as { window?: { __ZARVO_SHELL__?: ShellInterface } };

function installShell(shell: Partial<ShellInterface>) {
  g.window = { __ZARVO_SHELL__: shell as ShellInterface };
}

afterEach(() => {
  delete g.window;
});

describe('bytes', () => {
  it('a raw answer, a typed array and a JSON number list give equal, separate byte arrays', async () => {
    const pdf = new TextEncoder().encode('%PDF-1.7 x');
    const answers: Record<string, unknown> = {
      read_pdf_path: pdf.buffer.slice(0),
      read_converter_path: Uint8Array.from(pdf),
      old_json: Array.from(pdf),
    };
    installShell({ invoke: async (name) => answers[name] });
    const forms = await Promise.all(Object.keys(answers).map((n) => invokeBytes(n)));
    for (const bytes of forms) expect(bytes).toEqual(pdf);
    forms[0][0] = 0;
    expect(forms[1][0]).toBe(pdf[0]);
  });

  it('refuses answers that are not bytes', () => {
    expect(() => toBytes('abc')).toThrow();
    expect(() => toBytes([1, 300])).toThrow();
    expect(() => toBytes([1.5])).toThrow();
  });

  it('sends byte arguments as Uint8Array wherever they sit', async () => {
    let seen: unknown;
    installShell({ invoke: async (_n, args) => ((seen = args), null) });
    const buf = new Uint8Array([1, 2, 3, 4]);
    await invoke('save_pdf_path', { path: '/a.pdf', bytes: buf.subarray(1, 3), list: [{ bytes: buf.buffer }] });
    const s = seen as { bytes: Uint8Array; list: Array<{ bytes: Uint8Array }> };
    expect(s.bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(s.bytes)).toEqual([2, 3]);
    expect(s.list[0].bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(s.list[0].bytes)).toEqual([1, 2, 3, 4]);
  });
});

describe('failures', () => {
  it.each([
    ['a string', 'Unable to read file: gone', 'Unable to read file: gone'],
    ['an Error', new Error('boom'), 'boom'],
    ['an object with a message', { message: 'm' }, 'm'],
    ['another value', { code: 3 }, '{"code":3}'],
  ])('rejects with text when the shell rejects with %s', async (_, reason, text) => {
    installShell({ invoke: async () => Promise.reject(reason) });
    await expect(invoke('x')).rejects.toBe(text);
  });

  it('rejects with text outside the shell', async () => {
    await expect(invoke('x')).rejects.toBe('This feature needs the Zarvo PDF desktop application.');
  });

  it.each([
    ['UPDATE_NOT_NEWER', 'No newer update is available.'],
    ['UPDATE_BUSY', 'fallback'],
    ['The file is gone.', 'The file is gone.'],
  ])('maps %s by the screen table', (text, expected) => {
    expect(failureMessage(text, { UPDATE_NOT_NEWER: 'No newer update is available.' }, 'fallback')).toBe(expected);
  });
});

describe('subscriptions', () => {
  it('a subscriber that goes before the grant leaves no subscription behind', async () => {
    let release!: (off: () => void) => void;
    let handler: ((d: { event: string; payload: unknown }) => void) | undefined;
    let removed = 0;
    installShell({
      listen: (_e, h) => {
        handler = h;
        return new Promise((r) => (release = r));
      },
    });
    const got: unknown[] = [];
    const off = listen<string[]>('zarvo-pdf-open-files', (p) => got.push(p));
    off();
    const removal = new Promise<void>((done) =>
      release(() => {
        removed++;
        done();
      }),
    );
    await removal;
    expect(removed).toBe(1);
    handler!({ event: 'zarvo-pdf-open-files', payload: ['/late.pdf'] });
    expect(got).toEqual([]);
  });
});
