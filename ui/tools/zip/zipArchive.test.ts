import { describe, expect, it } from 'vitest';
import JSZip from 'jszip';
import { archiveName, buildZipArchive, formatMegabytes, packStem, safeEntryName, TOO_LARGE, uniqueEntryName, zipEntries, type ZipItem } from './zipArchive';

describe('entry names', () => {
  it('numbers repeated names ignoring case, before the last dot', () => {
    const used = new Set<string>();
    expect(['report.pdf', 'report.pdf', 'Report.PDF', 'report.pdf', 'a.b.png', 'a.b.png', 'noext', 'NOEXT'].map((n) => uniqueEntryName(n, used))).toEqual([
      'report.pdf',
      'report (2).pdf',
      'Report (3).PDF',
      'report (4).pdf',
      'a.b.png',
      'a.b (2).png',
      'noext',
      'NOEXT (2)',
    ]);
  });

  it('replaces the characters that cannot stand in a name', () => {
    expect(safeEntryName('a\\b/c:d*e?f"g<h>i|j\u0001\u001fk.pdf')).toBe('a_b_c_d_e_f_g_h_i_j__k.pdf');
  });

  it('gives a safe name that collides with another a number too', () => {
    const used = new Set<string>();
    expect([uniqueEntryName('a:b.png', used), uniqueEntryName('a_b.png', used)]).toEqual(['a_b.png', 'a_b (2).png']);
  });
});

describe('archive names', () => {
  it('uses the UTC time as 14 digits', () => {
    expect(archiveName(new Date(Date.UTC(2024, 0, 2, 3, 4, 5)))).toBe('files_20240102030405.zip');
  });

  it.each([
    ['Scan.PDF', 'Scan'],
    ['.pdf', 'document'],
    ['C:\\docs\\report.pdf', 'report'],
    ['folder/', 'Document'],
    ['notes.pdf.pdf', 'notes.pdf'],
    ['plain', 'plain'],
  ])('Pack ZIP stem of %j is %j', (name, stem) => {
    expect(packStem(name)).toBe(stem);
  });
});

describe('buildZipArchive', () => {
  const item = (id: number, name: string, size: number, path = `/p/${name}`): ZipItem => ({ id, name, size, path });

  it('packs the items in list order with their entry names and DEFLATE', async () => {
    const read = async (i: ZipItem) => new TextEncoder().encode(`content of ${i.path} `.repeat(50));
    const built = await buildZipArchive([item(0, 'report.pdf', 10, '/a/report.pdf'), item(1, 'report.pdf', 10, '/b/report.pdf')], read, new Date(Date.UTC(2025, 11, 31, 23, 59, 58)));
    expect(built.name).toBe('files_20251231235958.zip');
    const zip = await JSZip.loadAsync(built.bytes);
    expect(Object.keys(zip.files)).toEqual(['report.pdf', 'report (2).pdf']);
    expect(await zip.file('report (2).pdf')!.async('string')).toContain('/b/report.pdf');
    expect(Array.from(built.bytes.slice(0, 4))).toEqual([0x50, 0x4b, 0x03, 0x04]);
    // Method 8 (DEFLATE) in the first local header.
    expect(built.bytes[8]).toBe(8);
  });

  it('takes a list of exactly 100,000,000 bytes and refuses one byte more before reading anything', async () => {
    const reads: string[] = [];
    const read = async (i: ZipItem) => {
      reads.push(i.name);
      return new Uint8Array(1);
    };
    await expect(buildZipArchive([item(0, 'a.pdf', 60_000_000), item(1, 'b.pdf', 40_000_001)], read)).rejects.toThrow(TOO_LARGE);
    expect(reads).toEqual([]);
    await buildZipArchive([item(0, 'a.pdf', 60_000_000), item(1, 'b.pdf', 40_000_000)], read);
    expect(reads).toEqual(['a.pdf', 'b.pdf']);
  });

  it('stops reading as soon as the bytes read pass the limit', async () => {
    const reads: string[] = [];
    const read = async (i: ZipItem) => {
      reads.push(i.name);
      return { length: i.name === 'grew.pdf' ? 100_000_001 : 1 } as Uint8Array;
    };
    await expect(buildZipArchive([item(0, 'grew.pdf', 5), item(1, 'next.pdf', 5)], read)).rejects.toThrow(TOO_LARGE);
    expect(reads).toEqual(['grew.pdf']);
  });

  it('refuses an empty list', async () => {
    await expect(buildZipArchive([])).rejects.toThrow('Add files to get started.');
  });

  it('packs a single document entry', async () => {
    const bytes = await zipEntries([{ name: 'Scan.pdf', bytes: new TextEncoder().encode('%PDF-1.7') }]);
    const zip = await JSZip.loadAsync(bytes);
    expect(Object.keys(zip.files)).toEqual(['Scan.pdf']);
  });
});

describe('formatMegabytes', () => {
  it.each([
    [25_000_001, '25 MB'],
    [1_234_567, '1.23 MB'],
    [100_000_000, '100 MB'],
    [0, '0 MB'],
  ])('%d bytes', (bytes, text) => {
    expect(formatMegabytes(bytes, 'en-US')).toBe(text);
  });
});
