import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import type { NativeFileRequest } from '../../viewer/nativeSeam';

// The native renderer's seam and the canvas helpers are stand-ins that log what is asked of them.
const log: string[] = [];
let nativeFile: (request: NativeFileRequest) => Promise<Uint8Array | null>;
const fileRequests: NativeFileRequest[] = [];

vi.mock('../../viewer/nativeSeam', () => ({
  nativePageFile: (request: NativeFileRequest) => {
    fileRequests.push(request);
    return nativeFile(request);
  },
  drawNativePage: async () => false,
}));
vi.mock('./canvasImages', () => ({
  MAX_EXPORT_PIXELS: 40_000_000,
  makeCanvas: (width: number, height: number) => {
    log.push(`canvas ${width}x${height}`);
    return { width, height, getContext: () => ({ fillRect: () => {} }) };
  },
  releaseCanvas: () => log.push('release canvas'),
  encodeCanvas: async (_canvas: unknown, type: string, quality: number) => {
    log.push(`encode ${type} ${quality}`);
    return new Uint8Array([2]);
  },
}));

const { drawPageImage, encodePageImage, renderPageImage } = await import('./renderPageImage');

// A Letter page; pdf.js's drawing is logged.
const page = {
  pageNumber: 1,
  getViewport: ({ scale }: { scale: number }) => ({ width: 612 * scale, height: 792 * scale }),
  render: () => {
    log.push('pdf.js draws');
    return { promise: Promise.resolve(), cancel: () => {} };
  },
};
const pdf = { getPage: async () => page } as unknown as PDFDocumentProxy;
const FILE = new Uint8Array([0xff, 0xd8, 0xff]);

beforeEach(() => {
  log.length = 0;
  fileRequests.length = 0;
  nativeFile = async () => FILE;
});

describe('page images', () => {
  it('a JPEG that the native renderer writes is saved as it comes: no canvas, no encoding', async () => {
    const bytes = await renderPageImage(pdf, 1, 150, 'jpg', 85);
    expect(bytes).toBe(FILE);
    expect(log).toEqual([]);
    expect(fileRequests.map(({ width, height, quality }) => ({ width, height, quality }))).toEqual([
      { width: 1275, height: 1650, quality: 85 },
    ]);
  });

  it('when the native renderer declines, the page is drawn on a canvas and encoded at the quality', async () => {
    nativeFile = async () => null;
    expect([...(await renderPageImage(pdf, 1, 150, 'jpg', 60))]).toEqual([2]);
    expect(log).toEqual(['canvas 1275x1650', 'pdf.js draws', 'encode image/jpeg 0.6', 'release canvas']);
  });

  it('a PNG is drawn on a canvas without asking for a native file', async () => {
    expect([...(await renderPageImage(pdf, 1, 72, 'png', 100))]).toEqual([2]);
    expect(fileRequests).toEqual([]);
    expect(log).toEqual(['canvas 612x792', 'pdf.js draws', 'encode image/png 1', 'release canvas']);
  });

  it('a cancel while the native file is made ends the drawing without a canvas, and a cancelled encoding hands nothing over', async () => {
    const controller = new AbortController();
    let arrived: () => void = () => {};
    const asked = new Promise<void>((r) => (arrived = r));
    nativeFile = (request) =>
      new Promise((resolve) => {
        arrived();
        request.signal.addEventListener('abort', () => resolve(null));
      });
    const drawing = drawPageImage(pdf, 1, 150, 'jpg', 85, controller.signal);
    await asked;
    controller.abort();
    await expect(drawing).rejects.toThrow('Cancelled');
    expect(log).toEqual([]);
    await expect(encodePageImage(FILE, 'jpg', 85, controller.signal)).rejects.toThrow('Cancelled');
  });

  it('the pixel limit holds before anything is asked', async () => {
    await expect(drawPageImage(pdf, 1, 2000, 'jpg', 85)).rejects.toThrow('Page is too large at this resolution. Choose a lower DPI.');
    expect(fileRequests).toEqual([]);
  });
});
