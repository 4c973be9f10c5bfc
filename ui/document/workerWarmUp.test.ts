import { describe, expect, it, vi } from 'vitest';
import { fileURLToPath } from 'node:url';
import { getDocument, OPS } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { warmUp, warmUpDocument } from './workerWarmUp';

const standardFonts = fileURLToPath(new URL('../node_modules/pdfjs-dist/standard_fonts/', import.meta.url));

describe('worker warm-up', () => {
  it('its page takes pdf.js through text in three standard fonts, paths and a compressed image', async () => {
    const pdf = await getDocument({ data: warmUpDocument(), standardFontDataUrl: standardFonts, isEvalSupported: false, verbosity: 0 }).promise;
    try {
      const page = await pdf.getPage(1);
      const { fnArray, argsArray } = await page.getOperatorList();
      const fonts = new Set(argsArray.filter((_, i) => fnArray[i] === OPS.setFont).map((a) => a[0]));
      expect(fonts.size).toBe(3);
      const count = (op: number) => fnArray.filter((f) => f === op).length;
      expect(count(OPS.showText)).toBe(4);
      expect(count(OPS.paintImageXObject)).toBe(1);
      // Paths are gathered into one drawing operation before the fill and the stroke.
      expect(count(OPS.fill) + count(OPS.stroke)).toBe(2);
      const text = (await page.getTextContent()).items.map((i) => ('str' in i ? i.str : '')).join('|');
      expect(text).toContain('THE QUICK BROWN FOX; (jumps) over the lazy dog!');
      expect(text).toContain('Page 1 of 1');
    } finally {
      await pdf.destroy();
    }
  });

  it('ends the document it loaded whatever happens, and never fails', async () => {
    const cases: { name: string; load: 'fails' | 'ok'; page: 'fails' | 'ok'; destroyed: boolean }[] = [
      { name: 'parsed', load: 'ok', page: 'ok', destroyed: true },
      { name: 'the page fails', load: 'ok', page: 'fails', destroyed: true },
      { name: 'the loading fails', load: 'fails', page: 'ok', destroyed: false },
    ];
    for (const c of cases) {
      const destroy = vi.fn(() => Promise.reject(new Error('worker gone')));
      const getOperatorList = vi.fn(() => (c.page === 'ok' ? Promise.resolve({}) : Promise.reject(new Error('bad page'))));
      const doc = { getPage: () => Promise.resolve({ getOperatorList }), destroy };
      const loaded: Uint8Array[] = [];
      const load = (bytes: Uint8Array) => {
        loaded.push(bytes);
        return { promise: c.load === 'ok' ? Promise.resolve(doc) : Promise.reject(new Error('no worker')) };
      };
      await expect(warmUp(load), c.name).resolves.toBeUndefined();
      expect(new TextDecoder().decode(loaded[0].subarray(0, 8)), c.name).toBe('%PDF-1.4');
      expect(destroy.mock.calls.length, c.name).toBe(c.destroyed ? 1 : 0);
    }
  });
});
