// @vitest-environment jsdom
// The page images of the tool screens (the split and reorder grids' thumbnails, the previews of the
// other screens) share the page's two render slots with the viewer: none may keep a slot once its
// document is closed or it goes away, and none may show a page it does not stand for.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, type ReactElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { guardRequests } from '../../document/closing';
import { installNativeRenderer, type NativeRendererClient } from '../../viewer/nativeSeam';
import { PagePreview } from '../../viewer/PagePreview';
import { LazyPageThumbnail } from './LazyPageThumbnail';
import type { PDFDocumentProxy } from '../../document/pdfjs';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/**
 * A document behind the page's request guard. A stuck one never answers getPage (as a worker that
 * was shut down or is busy elsewhere); another answers with a page whose drawing finishes at once.
 * `asked(n)` settles once getPage was called n times.
 */
function fakeDocument(stuck: boolean) {
  const calls: number[] = [];
  const waiters: Array<{ n: number; resolve: () => void }> = [];
  const page = {
    rotate: 0,
    getViewport: ({ scale }: { scale: number }) => ({ width: 100 * scale, height: 150 * scale }),
    render: () => ({ promise: Promise.resolve(), cancel() {} }),
    cleanup() {},
  };
  const pdf = {
    getPage: (n: number) => {
      calls.push(n);
      for (const w of waiters.filter((w) => calls.length >= w.n)) w.resolve();
      return stuck ? new Promise(() => {}) : Promise.resolve(page);
    },
    destroy: async () => {},
  } as unknown as PDFDocumentProxy;
  guardRequests(pdf);
  const asked = (n: number) => new Promise<void>((resolve) => (calls.length >= n ? resolve() : waiters.push({ n, resolve })));
  return { pdf, calls, asked };
}

type Image = (pdf: PDFDocumentProxy, page: number) => ReactElement;

// Both kinds take a low-priority render slot: the grid's thumbnail always, a preview when it draws
// through the native reader (a file with its path and bytes). Without a native renderer installed,
// both draw with pdf.js.
const FILE = { path: '/files/a.pdf', bytes: new Uint8Array(4) };
const kinds: Array<[string, Image]> = [
  ['the split and reorder thumbnail', (pdf, page) => <LazyPageThumbnail className="image" pdf={pdf} page={page} rotation={0} width={150} height={180} {...FILE} />],
  ['the tool screens preview', (pdf, page) => <PagePreview className="image" pdf={pdf} page={page} maxWidth={150} maxHeight={170} {...FILE} />],
];

let host: HTMLDivElement;
let roots: Root[] = [];

beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ fillRect: () => {} } as never);
  host = document.createElement('div');
  document.body.append(host);
});
afterEach(() => {
  for (const root of roots) act(() => root.unmount());
  roots = [];
  host.remove();
  vi.restoreAllMocks();
});

/** Shows an element in a root of its own; answers the root and the element's box. */
function show(element: ReactElement): { root: Root; box: () => Element } {
  const el = document.createElement('div');
  host.append(el);
  const root = createRoot(el);
  roots.push(root);
  act(() => root.render(element));
  return { root, box: () => el.firstElementChild! };
}

describe.each(kinds)('%s', (_kind, image) => {
  it('gives its slot back when its document closes in the middle of getPage, so the next drawing runs', async () => {
    const closing = fakeDocument(true);
    const next = fakeDocument(false);
    // Two images of the closing document take both slots and wait for their pages; the third waits.
    show(image(closing.pdf, 1));
    show(image(closing.pdf, 2));
    await closing.asked(2);
    const waiting = show(image(next.pdf, 1));
    expect(next.calls).toEqual([]);
    await act(() => closing.pdf.destroy());
    await next.asked(1);
    await vi.waitFor(() => expect(waiting.box().querySelector('canvas')).not.toBeNull());
  });

  it('gives its slot back when it goes away while its page never comes', async () => {
    const slow = fakeDocument(true);
    const next = fakeDocument(false);
    const first = show(image(slow.pdf, 1));
    const second = show(image(slow.pdf, 2));
    await slow.asked(2);
    show(image(next.pdf, 1));
    expect(next.calls).toEqual([]);
    act(() => {
      first.root.unmount();
      second.root.unmount();
    });
    roots = roots.filter((r) => r !== first.root && r !== second.root);
    await next.asked(1);
  });

  it('never shows a page of the previous document while the new one draws', async () => {
    const before = fakeDocument(false);
    const after = fakeDocument(true);
    const shown = show(image(before.pdf, 3));
    await vi.waitFor(() => expect(shown.box().querySelector('canvas')).not.toBeNull());
    act(() => shown.root.render(image(after.pdf, 3)));
    expect(shown.box().querySelector('canvas')).toBeNull();
    // And not the previous page of the same document either.
    const again = show(image(before.pdf, 1));
    await vi.waitFor(() => expect(again.box().querySelector('canvas')).not.toBeNull());
    act(() => again.root.render(image(before.pdf, 2)));
    expect(again.box().querySelector('canvas')).toBeNull();
    await act(() => after.pdf.destroy());
  });
});

describe.each(kinds)('%s drawn by the native renderer', (_kind, image) => {
  // A native drawing waits on the back-end, which answers when it will: the document's close ends the wait.
  let drawings = 0;
  beforeEach(() => {
    drawings = 0;
    const client: NativeRendererClient = {
      drawNativePage: () => {
        drawings++;
        return new Promise(() => {});
      },
      nativePageFile: async () => null,
      shareNativeReader: () => ({ ready: Promise.resolve(), release() {} }),
      releaseNativeReader() {},
    };
    installNativeRenderer(client);
  });
  afterEach(() => installNativeRenderer(null));

  it('gives its slot back when its document closes while the back-end draws', async () => {
    const closing = fakeDocument(false);
    const next = fakeDocument(false);
    show(image(closing.pdf, 1));
    show(image(closing.pdf, 2));
    await vi.waitFor(() => expect(drawings).toBe(2));
    show(image(next.pdf, 1));
    expect(next.calls).toEqual([]);
    await act(() => closing.pdf.destroy());
    await next.asked(1);
  });
});
