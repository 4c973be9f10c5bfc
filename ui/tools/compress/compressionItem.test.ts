import { describe, expect, it } from 'vitest';
import { PDFDocument } from 'pdf-lib';
import { blankPdf } from '../../tests/unit/pdfFixtures';
import { compressedNames, compressedOutput, reductionPercent, type CompressionItem } from './compressionItem';
import { formatFileSize, targetImageSize } from './levels';

describe('compression figures and names', () => {
  it.each([
    [['report.pdf', 'Report.PDF', 'other.pdf', 'report.pdf'], ['report-compressed.pdf', 'Report-compressed-2.pdf', 'other-compressed.pdf', 'report-compressed-3.pdf']],
    [['a:b?.pdf', '.pdf', 'scan'], ['a_b_-compressed.pdf', 'document-compressed.pdf', 'scan-compressed.pdf']],
    [['x.pdf', 'x-compressed.pdf'], ['x-compressed.pdf', 'x-compressed-compressed.pdf']],
  ])('names %j save as %j', (names, expected) => {
    expect(compressedNames(names)).toEqual(expected);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.00 MB'],
    [5_500_000, '5.25 MB'],
  ])('%i bytes read %s', (n, text) => {
    expect(formatFileSize(n)).toBe(text);
  });

  it.each([
    [1000, 400, 60],
    [1000, 1000, 0],
    [1000, 995, 1],
    [0, 0, 0],
  ])('%i bytes to %i is %i%% smaller', (input, result, percent) => {
    expect(reductionPercent(input, result)).toBe(percent);
  });

  it.each([
    [4000, 3000, 1600, 1600, 1200],
    [4000, 3000, 3000, 3000, 2250],
    [3000, 4000, 900, 675, 900],
    [800, 600, 1600, 800, 600],
    [100000, 10, 1600, 1600, 1],
  ])('%i × %i at an edge of %i becomes %i × %i', (w, h, edge, tw, th) => {
    expect(targetImageSize(w, h, edge)).toEqual({ width: tw, height: th });
  });
});

describe('the bytes saved for a compressed item', () => {
  const encrypted = async (bytes: Uint8Array) => !!(await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false })).context.trailerInfo.Encrypt;
  const item = (fields: Partial<CompressionItem>) => ({ key: 'k', name: 'a.pdf', state: 'done', progress: 100, ...fields }) as CompressionItem;

  it.each<[string, Partial<CompressionItem>, boolean, 'sealed' | 'result' | 'protected']>([
    ['a protected file that did not shrink is the file as it came', { ownerPermissions: [4] }, false, 'sealed'],
    ['a file opened with a password that did not shrink is the file as it came', { openPassword: 'pw' }, false, 'sealed'],
    ['a protected file that shrank is protected again', { ownerPermissions: [4] }, true, 'protected'],
    ['a plain file is the result itself', {}, false, 'result'],
  ])('%s', async (_, fields, reduced, expected) => {
    const plain = await blankPdf();
    const sealed = new Uint8Array([1, 2, 3]);
    const result = { bytes: plain, reduced, images: 0, skipped: 0, removed: 0 };
    const withSealed = 'ownerPermissions' in fields || 'openPassword' in fields ? { sealedBytes: sealed } : {};
    const out = await compressedOutput(item({ ...fields, ...withSealed, bytes: plain }), result);
    if (expected === 'sealed') expect(out).toBe(sealed);
    else if (expected === 'result') expect(out).toBe(plain);
    else expect(await encrypted(out)).toBe(true);
  });

  it('a protected file whose own bytes are not known (a changed document) is protected again even when it did not shrink', async () => {
    const plain = await blankPdf();
    const out = await compressedOutput(item({ ownerPermissions: [], bytes: plain }), { bytes: plain, reduced: false, images: 0, skipped: 0, removed: 0 });
    expect(await encrypted(out)).toBe(true);
  });
});
