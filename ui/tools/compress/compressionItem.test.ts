import { describe, expect, it } from 'vitest';
import { PDFDocument } from 'pdf-lib';
import { blankPdf } from '../../tests/unit/pdfFixtures';
import { compressedNames, compressedOutput, inputSize, outputSize, reductionPercent, type CompressionItem } from './compressionItem';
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
  const result = (bytes: Uint8Array, reduced: boolean) => ({ bytes, reduced, images: 0, skipped: 0, removed: 0 });
  const big = new Uint8Array(100_000);

  it.each<[string, Partial<CompressionItem>, { sealed?: Uint8Array; reduced: boolean }, 'sealed' | 'result' | 'protected', boolean]>([
    ['a protected file that did not shrink is the file as it came', { ownerPermissions: [4] }, { sealed: new Uint8Array([1]), reduced: false }, 'sealed', false],
    ['a file opened with a password that did not shrink is the file as it came', { openPassword: 'pw' }, { sealed: new Uint8Array([1]), reduced: false }, 'sealed', false],
    ['a protected file that shrank below the file as it came is protected again', { ownerPermissions: [4] }, { sealed: big, reduced: true }, 'protected', true],
    ['a protected file whose protected result is not smaller than the file as it came is that file', { ownerPermissions: [4] }, { sealed: new Uint8Array([1]), reduced: true }, 'sealed', false],
    ['a changed protected document (its own bytes unknown) is protected again even when it did not shrink', { ownerPermissions: [] }, { reduced: false }, 'protected', false],
    ['a plain file is the result itself', {}, { reduced: true }, 'result', true],
  ])('%s', async (_, fields, given, expected, reduced) => {
    const plain = await blankPdf();
    const out = await compressedOutput(item({ ...fields, sealedBytes: given.sealed, bytes: plain }), result(plain, given.reduced));
    expect(out.reduced).toBe(reduced);
    if (expected === 'sealed') expect(out.bytes).toBe(given.sealed);
    else if (expected === 'result') expect(out.bytes).toBe(plain);
    else expect(await encrypted(out.bytes)).toBe(true);
  });

  it('sizes are those of the file as it came and of what is saved', () => {
    const shown = item({ bytes: new Uint8Array(10), sealedBytes: new Uint8Array(12), output: new Uint8Array(7), result: result(new Uint8Array(5), true) });
    expect([inputSize(shown), outputSize(shown)]).toEqual([12, 7]);
    const plain = item({ bytes: new Uint8Array(10), result: result(new Uint8Array(5), true) });
    expect([inputSize(plain), outputSize(plain)]).toEqual([10, 5]);
  });
});
