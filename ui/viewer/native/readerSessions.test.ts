import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShellInterface } from '../../foundation/bridge';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { nativeBitmaps, type DecodedImage } from './bitmapCache';
import { keepsSession, mayKeepSession, type Crop } from './readerHandle';
import { attachNativeReader, attachedReader, closeReaderHandle, openNativeReader, releaseNativeReader, shareNativeReader } from './readerSessions';
import { nativeImageDecoder, nativeRendersInFlight, renderNativePage } from './renderNativePage';

type Call = { name: string; args: Record<string, unknown> };
type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const g = globalThis as unknown as { window?: { __ZARVO_SHELL__?: ShellInterface } };
let calls: Call[];
let answers: Record<string, Answer>;
const decoded: Array<DecodedImage & { closed: boolean }> = [];

function openAnswer(over: Record<string, unknown> = {}) {
  return { token: `tok-${Math.random()}`, pages: 3, width: 612, height: 792, fileBytes: 9_000_000, renderer: 'pdfium', ...over };
}
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
const pdfOf = (pages: number) => ({ numPages: pages }) as unknown as PDFDocumentProxy;
const named = (name: string) => calls.filter((c) => c.name === name);

/** A reply held back until the test gives it: `asked` settles once the call has arrived. */
function held<T>() {
  let give: (value: T) => void = () => {
    throw new Error('given before it was asked for');
  };
  let arrive: () => void = () => {};
  const asked = new Promise<void>((r) => (arrive = r));
  const reply = () => {
    arrive();
    return new Promise<T>((r) => (give = r));
  };
  return { reply, asked, give: (value: T) => give(value) };
}

beforeEach(() => {
  calls = [];
  answers = {
    close_native_reader: async () => null,
    cancel_native_reader: async () => null,
    render_native_reader: async () => PNG.buffer.slice(0),
  };
  g.window = {
    __ZARVO_SHELL__: {
      invoke: async (name: string, args?: unknown) => {
        calls.push({ name, args: (args ?? {}) as Record<string, unknown> });
        const answer = answers[name];
        if (!answer) throw `Unknown command: ${name}`;
        return answer((args ?? {}) as Record<string, unknown>);
      },
      listen: async () => () => {},
    },
  };
  vi.spyOn(nativeImageDecoder, 'decode').mockImplementation(async () => {
    const image = { width: 10, height: 10, closed: false, close() { image.closed = true; } };
    decoded.push(image);
    return image;
  });
});

afterEach(() => {
  vi.useRealTimers();
  delete g.window;
  vi.restoreAllMocks();
  decoded.length = 0;
});

describe('opening by path', () => {
  it('outside the desktop shell opens nothing', async () => {
    delete g.window;
    expect(await openNativeReader('/a.pdf')).toBeNull();
    expect(calls).toEqual([]);
  });

  it.each([
    ['a file of 8 MiB', { fileBytes: 8_388_608, width: 612, height: 792 }, true],
    ['a file one byte short of 8 MiB with an ordinary page', { fileBytes: 8_388_607, width: 612, height: 792 }, false],
    ['a small file with a first page of 3,000,000 units', { fileBytes: 1000, width: 2000, height: 1500 }, true],
    ['a small file with a page just under that', { fileBytes: 1000, width: 2000, height: 1499.99 }, false],
  ])('%s: kept %s', async (_name, over, kept) => {
    const answer = openAnswer(over);
    answers.open_native_reader = async () => answer;
    const handle = await openNativeReader('/big.pdf');
    expect(named('open_native_reader')[0].args).toEqual({ path: '/big.pdf' });
    if (kept) {
      expect(handle?.token).toBe(answer.token);
      expect(named('close_native_reader')).toEqual([]);
    } else {
      expect(handle).toBeNull();
      expect(named('close_native_reader').map((c) => c.args)).toEqual([{ token: answer.token }]);
      expect(named('render_native_reader')).toEqual([]);
    }
  });

  it('fetches page 1 ahead at 1920 px width, and not when that image would exceed 16,000,000 pixels', async () => {
    answers.open_native_reader = async () => openAnswer({ width: 612, height: 792 });
    const handle = (await openNativeReader('/big.pdf'))!;
    await handle.prefetch;
    const request = named('render_native_reader')[0].args.request as Record<string, unknown>;
    expect(request).toMatchObject({ token: handle.token, page: 1, width: 1920, height: Math.ceil((1920 * 792) / 612), crop: [0, 0, 1, 1] });
    expect(typeof request.requestId).toBe('string');

    calls.length = 0;
    answers.open_native_reader = async () => openAnswer({ width: 100, height: 100 * 8334 / 1920 * 1.001 });
    const tall = (await openNativeReader('/tall.pdf'))!;
    expect(tall.prefetch).toBeUndefined();
    expect(named('render_native_reader')).toEqual([]);
  });

  it('a failed open, or an answer of another shape, gives nothing', async () => {
    answers.open_native_reader = async () => Promise.reject('PDFIUM_HANDLE');
    expect(await openNativeReader('/x.pdf')).toBeNull();
    answers.open_native_reader = async () => ({ token: 'odd', pages: 0 });
    expect(await openNativeReader('/x.pdf')).toBeNull();
    // The malformed answer's session is not left open.
    expect(named('close_native_reader').map((c) => c.args)).toEqual([{ token: 'odd' }]);
  });

  it('with bytes sends their SHA-256 and keeps only a PDFium session, whatever its size', async () => {
    const bytes = new TextEncoder().encode('abc');
    answers.open_native_reader = async () => openAnswer({ fileBytes: 3, renderer: 'pdfium' });
    const handle = await openNativeReader('/m.pdf', bytes);
    expect(handle).not.toBeNull();
    expect(named('open_native_reader')[0].args).toEqual({ path: '/m.pdf', expectedSha256: 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad' });
    expect(handle!.prefetch).toBeUndefined();
    const fallback = openAnswer({ renderer: 'native' });
    answers.open_native_reader = async () => fallback;
    expect(await openNativeReader('/m.pdf', bytes)).toBeNull();
    expect(named('close_native_reader').map((c) => c.args)).toEqual([{ token: fallback.token }]);
  });
});

describe('whether an opening waits for its probe', () => {
  // Every file and page the probe's session is kept for is waited for, whatever the renderer's own
  // measure of the page within a factor of two; ordinary small files are not.
  it.each([
    ['a file of 8 MiB with an ordinary page', 8_388_608, 612 * 792, true],
    ['a small file with a first page of 3,000,000 points', 1000, 3_000_000, true],
    ['a small file with a page of half that', 1000, 1_500_000, true],
    ['a small file with a page just under half that', 1000, 1_499_999, false],
    ['a file one byte short of 8 MiB with an ordinary page', 8_388_607, 612 * 792, false],
    ['a file whose first page could not be read', 1000, 0, false],
  ])('%s: waits %s', (_name, fileBytes, area, waits) => {
    expect(mayKeepSession(fileBytes, area)).toBe(waits);
    if (keepsSession({ token: 't', pages: 1, width: area / 1000, height: 1000, fileBytes, renderer: 'pdfium' })) expect(waits).toBe(true);
  });
});

describe('attaching and closing', () => {
  it('attaches a session only to a document of its page count, and closes each session once', async () => {
    answers.open_native_reader = async () => openAnswer({ pages: 3 });
    const wrong = (await openNativeReader('/a.pdf'))!;
    const doc = pdfOf(4);
    expect(attachNativeReader(doc, wrong)).toBe(false);
    expect(wrong.closed).toBe(true);
    expect(attachedReader(doc)).toBeUndefined();

    const right = (await openNativeReader('/a.pdf'))!;
    await right.prefetch;
    const three = pdfOf(3);
    expect(attachNativeReader(three, right)).toBe(true);
    expect(nativeBitmaps.keys().some((k) => k.includes(right.token))).toBe(true);
    releaseNativeReader(three);
    releaseNativeReader(three);
    closeReaderHandle(right);
    expect(attachedReader(three)).toBeUndefined();
    expect(named('close_native_reader').filter((c) => c.args.token === right.token)).toHaveLength(1);
    // Its images left the cache and were released.
    expect(nativeBitmaps.keys().some((k) => k.includes(right.token))).toBe(false);
    expect(decoded.every((d) => d.closed)).toBe(true);
    // A closed session is never attached.
    expect(attachNativeReader(three, right)).toBe(false);
  });
});

describe('rendering', () => {
  const crop: Crop = [0, 0, 0.5, 0.5];
  async function session() {
    answers.open_native_reader = async () => openAnswer({ fileBytes: 1, width: 2000, height: 2000 });
    const handle = (await openNativeReader('/r.pdf'))!;
    await handle.prefetch;
    calls.length = 0;
    return handle;
  }

  it('shares one request between equal keys and answers later calls from the cache', async () => {
    const handle = await session();
    const [a, b] = await Promise.all([renderNativePage(handle, 2, 100, 80, crop), renderNativePage(handle, 2, 100, 80, crop)]);
    expect(a).toBe(b);
    const c = await renderNativePage(handle, 2, 100, 80, crop);
    expect(c).toBe(a);
    expect(named('render_native_reader')).toHaveLength(1);
    expect(named('render_native_reader')[0].args.request).toMatchObject({ token: handle.token, page: 2, width: 100, height: 80, crop });
    expect(nativeRendersInFlight()).toBe(0);
  });

  it('aborting the first requester cancels the back-end request by its id', async () => {
    const handle = await session();
    const render = held<unknown>();
    answers.render_native_reader = render.reply;
    const controller = new AbortController();
    const first = renderNativePage(handle, 3, 50, 50, crop, controller.signal);
    const second = renderNativePage(handle, 3, 50, 50, crop);
    await render.asked;
    controller.abort();
    const requestId = (named('render_native_reader')[0].args.request as { requestId: string }).requestId;
    expect(named('cancel_native_reader').map((c) => c.args)).toEqual([{ requestId }]);
    render.give(PNG.buffer.slice(0));
    await expect(first).rejects.toBe('NATIVE_READER_CANCELLED');
    // The shared request was the first requester's: the second learns of the cancellation too.
    await expect(second).rejects.toBe('NATIVE_READER_CANCELLED');
    expect(nativeRendersInFlight()).toBe(0);
    // A new request after the cancellation goes to the back-end again.
    answers.render_native_reader = async () => PNG.buffer.slice(0);
    await renderNativePage(handle, 3, 50, 50, crop);
    expect(named('render_native_reader')).toHaveLength(2);
  });

  it('an image that arrives after the session was closed is released, not cached', async () => {
    const handle = await session();
    const render = held<unknown>();
    answers.render_native_reader = render.reply;
    const pending = renderNativePage(handle, 2, 60, 60, crop);
    await render.asked;
    closeReaderHandle(handle);
    render.give(PNG.buffer.slice(0));
    await expect(pending).rejects.toBe('NATIVE_READER_CANCELLED');
    expect(nativeBitmaps.keys().some((k) => k.includes(handle.token))).toBe(false);
    // A closed session asks nothing more.
    await expect(renderNativePage(handle, 1, 10, 10, crop)).rejects.toBe('NATIVE_READER_CANCELLED');
    expect(named('render_native_reader')).toHaveLength(1);
  });

  it('an image decoded after an abort is released', async () => {
    const handle = await session();
    const controller = new AbortController();
    const decode = held<DecodedImage>();
    vi.mocked(nativeImageDecoder.decode).mockImplementationOnce(decode.reply);
    const pending = renderNativePage(handle, 2, 70, 70, crop, controller.signal);
    await decode.asked;
    controller.abort();
    const image = { width: 70, height: 70, closed: false, close() { image.closed = true; } };
    decode.give(image);
    await expect(pending).rejects.toBe('NATIVE_READER_CANCELLED');
    expect(image.closed).toBe(true);
  });

  it('a failure of the back-end passes its text on', async () => {
    const handle = await session();
    answers.render_native_reader = async () => Promise.reject('PDFIUM_RENDER_LIMIT');
    await expect(renderNativePage(handle, 2, 90, 90, crop)).rejects.toBe('PDFIUM_RENDER_LIMIT');
  });
});

describe('shared sessions', () => {
  // The last release drops the session after a zero-delay timer, run here by hand.
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));

  it('one session for all users; a user who returns within the zero delay keeps it; the last release closes it', async () => {
    answers.open_native_reader = async () => openAnswer({ pages: 2 });
    const doc = pdfOf(2);
    const bytes = new Uint8Array([1, 2, 3]);
    const a = shareNativeReader(doc, '/s.pdf', bytes);
    const b = shareNativeReader(doc, '/s.pdf', bytes);
    await a.ready;
    await b.ready;
    expect(named('open_native_reader')).toHaveLength(1);
    const handle = attachedReader(doc)!;
    expect(handle).toBeDefined();
    a.release();
    b.release();
    const c = shareNativeReader(doc, '/s.pdf', bytes);
    vi.runOnlyPendingTimers();
    expect(handle.closed).toBe(false);
    c.release();
    c.release();
    expect(handle.closed).toBe(false);
    vi.runOnlyPendingTimers();
    expect(handle.closed).toBe(true);
    expect(attachedReader(doc)).toBeUndefined();
    expect(named('open_native_reader')).toHaveLength(1);
  });

  it('a session that opens after every user left is closed, not attached', async () => {
    const open = held<unknown>();
    answers.open_native_reader = open.reply;
    const doc = pdfOf(2);
    const s = shareNativeReader(doc, '/late.pdf', new Uint8Array([9]));
    // The request goes out once the bytes' digest is known.
    await open.asked;
    s.release();
    vi.runOnlyPendingTimers();
    const answer = openAnswer({ pages: 2 });
    open.give(answer);
    await s.ready;
    expect(attachedReader(doc)).toBeUndefined();
    expect(named('close_native_reader').map((c) => c.args)).toEqual([{ token: answer.token }]);
  });

  it("leaves the session of a document's tab alone", async () => {
    answers.open_native_reader = async () => openAnswer({ pages: 2 });
    const doc = pdfOf(2);
    const tabSession = (await openNativeReader('/t.pdf'))!;
    attachNativeReader(doc, tabSession);
    calls.length = 0;
    const s = shareNativeReader(doc, '/t.pdf', new Uint8Array([1]));
    await s.ready;
    s.release();
    vi.runOnlyPendingTimers();
    expect(named('open_native_reader')).toEqual([]);
    expect(attachedReader(doc)).toBe(tabSession);
    expect(tabSession.closed).toBe(false);
  });
});
