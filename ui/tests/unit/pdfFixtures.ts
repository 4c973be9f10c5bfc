// Small PDF and PNG fixtures for the tests of the in-PDF annotation format, made at run time.

import { deflate } from 'pako';
import { PDFDocument, PDFHexString, PDFName, PDFString, StandardFonts, type PDFPage } from 'pdf-lib';
import { DEFAULT_ANNOTATION_STYLE, type AnnotationRecord } from '../../document/records/model';
import type { AppearanceRenderer } from '../../document/records/pdfFormat';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  out.set(Array.from(type, (c) => c.charCodeAt(0)), 4);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

/** An RGBA PNG of noise (so that it does not compress away), seeded for repeatable bytes. */
export function noisePng(width: number, height: number, seed = 1): Uint8Array {
  let state = seed;
  const random = () => ((state = (state * 1103515245 + 12345) >>> 0) >>> 24) & 0xff;
  const raw = new Uint8Array(height * (1 + width * 4));
  for (let y = 0; y < height; y++) {
    raw[y * (1 + width * 4)] = 0;
    for (let i = 1; i <= width * 4; i++) raw[y * (1 + width * 4) + i] = random();
  }
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, 6, 0, 0, 0], 8);
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflate(raw)), chunk('IEND', new Uint8Array())];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** A renderer that answers a fixed noise PNG of the given size for every record. */
export function fixedRenderer(size = 48): AppearanceRenderer & { calls: AnnotationRecord[] } {
  const png = noisePng(size, size);
  const calls: AnnotationRecord[] = [];
  const render = (async (record: AnnotationRecord) => {
    calls.push(record);
    return png;
  }) as unknown as AppearanceRenderer & { calls: AnnotationRecord[] };
  render.calls = calls;
  return render;
}

export function record(overrides: Partial<AnnotationRecord> = {}): AnnotationRecord {
  return {
    id: overrides.id ?? `id-${Math.random().toString(36).slice(2)}`,
    kind: 'shape',
    rect: [50, 60, 150, 120],
    angle: 0,
    text: '',
    style: { ...DEFAULT_ANNOTATION_STYLE },
    ...overrides,
  };
}

/** A document of `pages` pages of 300 × 400 points with a line of text each. */
export async function blankPdf(pages = 1): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= pages; i++) doc.addPage([300, 400]).drawText(`Page ${i}`, { x: 40, y: 340, size: 18, font });
  return doc.save();
}

/** Adds an annotation made by another program: a Square, or a Stamp carrying a given `ZarvoAnnotation` value. */
export function addForeign(doc: PDFDocument, page: PDFPage, name: string, zarvo?: PDFString | PDFHexString): void {
  const dict = doc.context.obj({
    Type: 'Annot',
    Subtype: zarvo ? 'Stamp' : 'Square',
    Rect: [10, 10, 40, 40],
    NM: PDFString.of(name),
  });
  if (zarvo) dict.set(PDFName.of('ZarvoAnnotation'), zarvo);
  const ref = doc.context.register(dict);
  page.node.addAnnot(ref);
}

/** The NM names of a page's annotations in Annots order (text of literal and hex strings). */
export function annotationNames(doc: PDFDocument, pageIndex = 0): string[] {
  const annots = doc.getPages()[pageIndex].node.Annots();
  if (!annots) return [];
  return annots.asArray().map((entry) => {
    const dict = doc.context.lookup(entry) as import('pdf-lib').PDFDict;
    const nm = dict.lookup(PDFName.of('NM'));
    return nm instanceof PDFString || nm instanceof PDFHexString ? nm.decodeText() : '?';
  });
}
