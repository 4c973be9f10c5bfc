// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { drawPageImage } from './pageImage';
import type { PDFDocumentProxy, PDFPageProxy } from '../document/pdfjs';

/** A page whose pdf.js drawing settles only when told to, or on cancel; `drawing` settles once it started. */
function fakePage() {
  let settle!: (error?: Error) => void;
  let started!: () => void;
  const drawing = new Promise<void>((resolve) => (started = resolve));
  const cancel = vi.fn(() => settle(new Error('cancelled')));
  const cleanup = vi.fn();
  const page = {
    rotate: 0,
    getViewport: ({ scale }: { scale: number }) => ({ width: 200 * scale, height: 100 * scale }),
    render: () => {
      const promise = new Promise<void>((resolve, reject) => {
        settle = (error) => (error ? reject(error) : resolve());
      });
      started();
      return { promise, cancel };
    },
    cleanup,
  } as unknown as PDFPageProxy;
  return { page, cancel, cleanup, drawing, finish: (error?: Error) => settle(error) };
}

function request(page: PDFPageProxy, signal: AbortSignal) {
  return { pdf: {} as PDFDocumentProxy, page, rotation: 0, scaleFor: () => 2, native: false, thumbnail: true, whiteAndCleanup: true, signal };
}

describe('drawing a page image', () => {
  afterEach(() => vi.restoreAllMocks());

  it('hands back the drawn canvas at the asked scale and cleans the page up', async () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ fillRect: () => {} } as never);
    const { page, cleanup, drawing, finish } = fakePage();
    const image = drawPageImage(request(page, new AbortController().signal));
    await drawing;
    finish();
    const canvas = await image;
    expect([canvas?.width, canvas?.height, canvas?.dataset.renderer]).toEqual([400, 200, 'pdfjs']);
    expect(cleanup).toHaveBeenCalled();
  });

  it('an abort cancels the pdf.js drawing and frees its canvas', async () => {
    const made: HTMLCanvasElement[] = [];
    const create = document.createElement.bind(document);
    vi.spyOn(document, 'createElement').mockImplementation((tag: string) => {
      const el = create(tag);
      if (el instanceof HTMLCanvasElement) made.push(el);
      return el;
    });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ fillRect: () => {} } as never);
    const { page, cancel, drawing } = fakePage();
    const controller = new AbortController();
    const image = drawPageImage(request(page, controller.signal));
    await drawing;
    controller.abort();
    await expect(image).rejects.toThrow('cancelled');
    expect(cancel).toHaveBeenCalled();
    expect(made).toHaveLength(1);
    expect([made[0].width, made[0].height]).toEqual([0, 0]);
  });

  it('an abort before drawing hands back nothing', async () => {
    const { page } = fakePage();
    const controller = new AbortController();
    controller.abort();
    expect(await drawPageImage(request(page, controller.signal))).toBeNull();
  });
});
