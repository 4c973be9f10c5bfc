import { describe, expect, it } from 'vitest';
import { degrees, PDFDocument } from 'pdf-lib';
import { blankPdf } from '../../tests/unit/pdfFixtures';
import { KEEP_ONE_PAGE } from './pageOrder';
import { reorderPages } from './reorderPages';

// Whole documents are written and read here: room for a loaded machine (not a speed target).
const PDF_WORK_TIMEOUT = 30_000;

async function pages(bytes: Uint8Array) {
  const doc = await PDFDocument.load(bytes, { updateMetadata: false });
  return { doc, rotations: doc.getPages().map((p) => p.getRotation().angle), widths: doc.getPages().map((p) => p.getWidth()) };
}

describe('reorderPages', { timeout: PDF_WORK_TIMEOUT }, () => {
  it('copies the pages in list order with own + view + entry rotation, as a file of "Zarvo PDF"', async () => {
    const source = await PDFDocument.create();
    source.addPage([100, 200]).setRotation(degrees(90));
    source.addPage([300, 200]);
    source.addPage([500, 200]);
    const out = await reorderPages(
      await source.save(),
      90,
      [
        { original: 3, rotation: 0 },
        { original: 1, rotation: 90 },
      ],
    );
    const read = await pages(out);
    expect(read.widths).toEqual([500, 100]);
    // Page 1: own 90 + view 90 + entry 90 = 270; page 3: view 90 only.
    expect(read.rotations).toEqual([90, 270]);
    expect(read.doc.getProducer()).toBe('Zarvo PDF');
    expect(read.doc.getCreator()).toBe('Zarvo PDF');
  });

  it('refuses an empty list', async () => {
    await expect(reorderPages(await blankPdf(2), 0, [])).rejects.toThrow(KEEP_ONE_PAGE);
  });
});
