import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ShellInterface } from '../../foundation/bridge';
import type { PDFDocumentProxy, PDFPageProxy } from '../../document/pdfjs';
import type { NativeFileRequest } from '../nativeSeam';
import { nativePageFile } from './nativePageFile';
import { attachNativeReader } from './readerSessions';
import type { ReaderHandle } from './readerHandle';

type Call = { name: string; args: Record<string, unknown> };

const g = globalThis as unknown as { window?: { __ZARVO_SHELL__?: ShellInterface } };
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
let calls: Call[];
let renderAnswer: (args: Record<string, unknown>) => Promise<unknown>;
const renders = () => calls.filter((c) => c.name === 'render_native_reader');

beforeEach(() => {
  calls = [];
  renderAnswer = async () => JPEG.buffer.slice(0);
  g.window = {
    __ZARVO_SHELL__: {
      invoke: async (name: string, args?: unknown) => {
        const a = (args ?? {}) as Record<string, unknown>;
        calls.push({ name, args: a });
        if (name === 'render_native_reader') return renderAnswer(a);
        return null;
      },
      listen: async () => () => {},
    },
  };
});

afterEach(() => {
  delete g.window;
});

function session(renderer = 'pdfium'): { pdf: PDFDocumentProxy; handle: ReaderHandle } {
  const pdf = { numPages: 3 } as unknown as PDFDocumentProxy;
  const handle: ReaderHandle = { token: `tok-${Math.random()}`, pages: 3, width: 612, height: 792, fileBytes: 1000, renderer, closed: false, disabled: false };
  attachNativeReader(pdf, handle);
  return { pdf, handle };
}

const pageOf = (pageNumber: number, annotations: unknown[] = []) => ({ pageNumber, getAnnotations: async () => annotations }) as unknown as PDFPageProxy;

function ask(pdf: PDFDocumentProxy, over: Partial<NativeFileRequest> = {}): Promise<Uint8Array | null> {
  return nativePageFile({ pdf, page: pageOf(2), width: 1275, height: 1650, quality: 85, signal: new AbortController().signal, ...over });
}

describe('nativePageFile', () => {
  it('asks the back-end for the whole page as a JPEG of the export size and answers its bytes as they come', async () => {
    const { pdf, handle } = session();
    const bytes = await ask(pdf);
    expect(bytes && [...bytes]).toEqual([...JPEG]);
    expect(renders()).toHaveLength(1);
    const args = renders()[0].args as { request: Record<string, unknown>; image: unknown };
    expect(args.image).toEqual({ format: 'jpeg', quality: 85 });
    expect(args.request).toMatchObject({ token: handle.token, page: 2, width: 1275, height: 1650, crop: [0, 0, 1, 1] });
    expect(Object.keys(args.request).sort()).toEqual(['crop', 'height', 'page', 'requestId', 'token', 'width']);
  });

  it('declines without asking when the native image would not do', async () => {
    const cases: Array<[string, () => Promise<Uint8Array | null>]> = [
      ['no session', () => ask({ numPages: 3 } as unknown as PDFDocumentProxy)],
      ['a session of the fallback renderer', () => ask(session('native').pdf)],
      ['a page with an annotation', () => ask(session().pdf, { page: pageOf(2, [{ subtype: 'Link' }]) })],
      ['a quality the back-end does not write', () => ask(session().pdf, { quality: 25 })],
      ['a side above 8192 pixels', () => ask(session().pdf, { width: 8193, height: 100 })],
      ['more than 16,000,000 pixels', () => ask(session().pdf, { width: 4001, height: 4000 })],
    ];
    for (const [what, run] of cases) {
      expect(await run(), what).toBeNull();
    }
    expect(renders()).toEqual([]);
  });

  it('a failed render disables the session, so later pages go to the page side at once', async () => {
    const { pdf, handle } = session();
    renderAnswer = async () => {
      throw 'PDFIUM_HANDLE';
    };
    expect(await ask(pdf)).toBeNull();
    expect(handle.disabled).toBe(true);
    expect(await ask(pdf)).toBeNull();
    expect(renders()).toHaveLength(1);
  });

  it('a cancel cancels the back-end request and leaves the session usable', async () => {
    const { pdf, handle } = session();
    let arrived: () => void = () => {};
    const asked = new Promise<void>((r) => (arrived = r));
    let answer: (v: unknown) => void = () => {};
    renderAnswer = () => {
      arrived();
      return new Promise((r) => (answer = r));
    };
    const controller = new AbortController();
    const file = ask(pdf, { signal: controller.signal });
    await asked;
    controller.abort();
    answer(JPEG.buffer.slice(0));
    expect(await file).toBeNull();
    const requestId = (renders()[0].args.request as { requestId: string }).requestId;
    expect(calls.filter((c) => c.name === 'cancel_native_reader').map((c) => c.args)).toEqual([{ requestId }]);
    expect(handle.disabled).toBe(false);
  });
});
