import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PDFDocumentProxy } from '../../document/pdfjs';

// The drawing and the encoder are stand-ins that log what happens in which order; a drawing or an
// encoding ends only when the test lets it.
const log: string[] = [];
const live = new Set<string>();
const asked: string[] = [];
let maxLive = 0;
type Gate = { open: () => void; fail: (e: unknown) => void; done: Promise<void> };
const gates = new Map<string, Gate>();
function gate(key: string): Gate {
  let g = gates.get(key);
  if (!g) {
    let open = () => {};
    let fail: (e: unknown) => void = () => {};
    const done = new Promise<void>((resolve, reject) => {
      open = resolve;
      fail = reject;
    });
    g = { open, fail, done };
    gates.set(key, g);
  }
  return g;
}

vi.mock('../exports/renderPageImage', () => ({
  drawPageImage: async (_pdf: unknown, page: number, dpi: number, format: string, quality: number) => {
    log.push(`draw ${page}`);
    asked.push(`${dpi} ${format} ${quality}`);
    await gate(`draw ${page}`).done;
    const canvas = { page, width: 10, height: 10 };
    live.add(String(page));
    maxLive = Math.max(maxLive, live.size);
    return canvas;
  },
  releasePageDrawing: (canvas: { page: number }) => {
    log.push(`release ${canvas.page}`);
    live.delete(String(canvas.page));
  },
  encodePageImage: async (canvas: { page: number }) => {
    log.push(`encode ${canvas.page}`);
    try {
      await gate(`encode ${canvas.page}`).done;
      return new Uint8Array([canvas.page]);
    } finally {
      live.delete(String(canvas.page));
    }
  },
}));


const { pdfToImages } = await import('./pdfToImages');

const pdf = {
  getPage: async (n: number) => ({ pageNumber: n, getAnnotations: async () => [] }),
} as unknown as PDFDocumentProxy;
const item = (pages: number[], name = 'Report.PDF') => ({ name, bytes: new Uint8Array(), pdf, pages });

/** Waits until the log holds the entry (the stand-ins run on promises). */
async function until(entry: string): Promise<void> {
  for (let i = 0; i < 200 && !log.includes(entry); i++) await new Promise((r) => setTimeout(r, 0));
  expect(log).toContain(entry);
}

beforeEach(() => {
  log.length = 0;
  asked.length = 0;
  live.clear();
  gates.clear();
  maxLive = 0;
});

describe('pdfToImages', () => {
  it('starts drawing the next page before the page drawn is encoded, keeps page order and names, and holds two canvases at most', async () => {
    const progress: string[] = [];
    const run = pdfToImages([item([2, 1, 2])], { format: 'png', dpi: 150, quality: 85 }, undefined, (k, n) => progress.push(`${k}/${n}`));
    await until('draw 2');
    gate('draw 2').open();
    // Page 1's drawing is under way before page 2's encoding starts.
    await until('encode 2');
    expect(log.indexOf('draw 1')).toBeLessThan(log.indexOf('encode 2'));
    gate('draw 1').open();
    gate('encode 2').open();
    gate('encode 1').open();
    const outputs = await run;
    expect(outputs.map((o) => o.name)).toEqual(['Report-page-2.png', 'Report-page-1.png', 'Report-page-2-2.png']);
    expect(outputs.map((o) => [...o.bytes])).toEqual([[2], [1], [2]]);
    expect(progress).toEqual(['1/3', '2/3', '3/3']);
    expect(maxLive).toBeLessThanOrEqual(2);
  });

  it('asks each page in the export format, at the JPG quality or at full quality for PNG', async () => {
    for (const [settings, want] of [
      [{ format: 'jpg', dpi: 150, quality: 60 }, '150 jpg 60'],
      [{ format: 'png', dpi: 300, quality: 60 }, '300 png 100'],
    ] as const) {
      gates.clear();
      asked.length = 0;
      for (const key of ['draw 1', 'encode 1']) gate(key).open();
      await pdfToImages([item([1])], settings, undefined, () => {});
      expect(asked).toEqual([want]);
    }
  });

  it('a cancel ends the run and lets the canvas of a drawing started ahead go', async () => {
    const controller = new AbortController();
    const run = pdfToImages([item([1, 2, 3])], { format: 'jpg', dpi: 72, quality: 85 }, controller.signal, () => {});
    run.catch(() => {});
    gate('draw 1').open();
    await until('encode 1');
    controller.abort();
    gate('encode 1').fail(Object.assign(new Error('Cancelled'), { name: 'AbortError' }));
    await expect(run).rejects.toThrow('Cancelled');
    gate('draw 2').open();
    await until('release 2');
    expect(log).not.toContain('draw 3');
    expect(live.size).toBe(0);
  });

  it('a failed drawing fails the run with its text after the page before it was encoded', async () => {
    const run = pdfToImages([item([1, 2])], { format: 'jpg', dpi: 300, quality: 85 }, undefined, () => {});
    run.catch(() => {});
    gate('draw 1').open();
    gate('draw 2').fail(new Error('Page is too large at this resolution. Choose a lower DPI.'));
    gate('encode 1').open();
    await expect(run).rejects.toThrow('Choose a lower DPI');
    expect(log).toEqual(['draw 1', 'draw 2', 'encode 1']);
  });
});
