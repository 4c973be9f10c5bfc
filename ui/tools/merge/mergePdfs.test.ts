import { describe, expect, it } from 'vitest';
import { PDFDocument } from 'pdf-lib';
import { blankPdf } from '../../tests/unit/pdfFixtures';
import { mergedFileName, mergePdfs, placeSourceRow, TOO_FEW, type MergeRowOrigin } from './mergePdfs';

// Whole documents are written and read here: room for a loaded machine (not a speed target).
const PDF_WORK_TIMEOUT = 30_000;

type Row = MergeRowOrigin & { name: string };

describe('mergePdfs', { timeout: PDF_WORK_TIMEOUT }, () => {
  it('joins every page in list order, each file turned by its rotation, and reports progress per file', async () => {
    const wide = await PDFDocument.create();
    wide.addPage([500, 100]);
    const progress: number[] = [];
    const merged = await mergePdfs(
      [
        { bytes: await blankPdf(2), rotation: 90 },
        { bytes: await wide.save(), rotation: 0 },
        { bytes: await blankPdf(1), rotation: 270 },
      ],
      (i) => progress.push(i),
    );
    const doc = await PDFDocument.load(merged, { updateMetadata: false });
    expect(doc.getPages().map((p) => [p.getWidth(), p.getRotation().angle])).toEqual([
      [300, 90],
      [300, 90],
      [500, 0],
      [300, 270],
    ]);
    expect(progress).toEqual([1, 2, 3]);
    expect([doc.getProducer(), doc.getCreator()]).toEqual(['Zarvo PDF', 'Zarvo PDF']);
  });

  it('needs two files', async () => {
    await expect(mergePdfs([{ bytes: await blankPdf(1), rotation: 0 }])).rejects.toThrow(TOO_FEW);
  });
});

describe('the merge list', () => {
  it('names the merged file after the local clock', () => {
    expect(mergedFileName(new Date(2026, 0, 5, 7, 8, 9))).toBe('merged_260105070809.pdf');
    expect(mergedFileName(new Date(2031, 11, 31, 23, 59, 58))).toBe('merged_311231235958.pdf');
  });

  it('a row turned twice and replaced by a fresh copy of the current document keeps its extra 180 degrees', () => {
    const list: Row[] = [
      { name: 'disk', path: '/x/other.pdf', rotation: 0, mergeRotation: 0 },
      { name: 'old current', sourceId: 'file:/x/cur.pdf', path: '/x/cur.pdf', rotation: 270, mergeRotation: 180 },
    ];
    const placed = placeSourceRow(list, { name: 'new current', sourceId: 'file:/x/cur.pdf', path: '/x/cur.pdf', rotation: 90, mergeRotation: 0 }, 90);
    expect(placed.list.map((r) => [r.name, r.rotation, r.mergeRotation])).toEqual([
      ['disk', 0, 0],
      ['new current', 270, 180],
    ]);
    expect(placed.removed.map((r) => r.name)).toEqual(['old current']);
  });

  it('a row of the same path is replaced; a new document is appended with its view rotation', () => {
    const list: Row[] = [{ name: 'read from disk', path: '/x/cur.pdf', rotation: 0, mergeRotation: 90 }];
    const same = placeSourceRow(list, { name: 'current', sourceId: 'file:/x/cur.pdf', path: '/x/cur.pdf', rotation: 0, mergeRotation: 0 }, 0);
    expect(same.list.map((r) => [r.name, r.rotation])).toEqual([['current', 90]]);
    const other = placeSourceRow(list, { name: 'unsaved', sourceId: 'extract:1:a', rotation: 0, mergeRotation: 0 }, 180);
    expect(other.list.map((r) => [r.name, r.rotation])).toEqual([
      ['read from disk', 0],
      ['unsaved', 180],
    ]);
    expect(other.removed).toEqual([]);
  });
});
