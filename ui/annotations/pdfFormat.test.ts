import { describe, expect, it } from 'vitest';
import { PDFArray, PDFDict, PDFDocument, PDFHexString, PDFName, PDFNumber, PDFRawStream, PDFRef, PDFString, decodePDFRawStream } from 'pdf-lib';
import { writeEdits } from './applyEdits';
import { APPEARANCE_UNAVAILABLE, flattenAnnotations } from './flatten';
import { annotationBounds, checkRecord, PNG_DATA_PREFIX, type AnnotationRecord } from '../document/records/model';
import { documentHasAppAnnotations, readRecords, writePageAnnotations } from '../document/records/pdfFormat';
import { addForeign, annotationNames, blankPdf, fixedRenderer, record } from '../tests/unit/pdfFixtures';

const ONE_PIXEL_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

/** The base64 text of a PNG's signature and header chunk declaring the size (no pixel data follows). */
function pngHead(width: number, height: number): string {
  const head = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(head, 0);
  head.writeUInt32BE(13, 8);
  head.write('IHDR', 12, 'latin1');
  head.writeUInt32BE(width, 16);
  head.writeUInt32BE(height, 20);
  head.set([8, 6, 0, 0, 0], 24);
  return head.toString('base64');
}

const load = (bytes: Uint8Array) => PDFDocument.load(bytes, { updateMetadata: false });

async function withForeign(names: Array<string | [string, 'literal' | 'hex', string]>): Promise<Uint8Array> {
  const doc = await load(await blankPdf());
  const page = doc.getPages()[0];
  for (const n of names) {
    if (typeof n === 'string') addForeign(doc, page, n);
    else addForeign(doc, page, n[0], n[1] === 'literal' ? PDFString.of(n[2]) : PDFHexString.fromText(n[2]));
  }
  return doc.save();
}

function annotationDicts(doc: PDFDocument, pageIndex = 0): PDFDict[] {
  return (doc.getPages()[pageIndex].node.Annots()?.asArray() ?? []).map((e) => doc.context.lookup(e) as PDFDict);
}

/**
 * The hex string of a text as PDFHexString.fromText writes it (UTF-16BE after a byte order mark),
 * encoded in one step: fromText builds it digit by digit, which takes a large part of a second
 * for the over-long text below.
 */
function hexText(text: string): PDFHexString {
  const units = Buffer.alloc(2 + text.length * 2);
  units.writeUInt16BE(0xfeff, 0);
  for (let i = 0; i < text.length; i++) units.writeUInt16BE(text.charCodeAt(i), 2 + i * 2);
  return PDFHexString.of(units.toString('hex').toUpperCase());
}

const streamText = (stream: PDFRawStream) => new TextDecoder().decode(decodePDFRawStream(stream).decode());

describe('in-PDF annotation format', () => {
  it('round-trips every field of a record and writes the Stamp exactly as the format fixes it', async () => {
    const full: AnnotationRecord = {
      id: '0f8fad5b-d9cb-469f-a165-70867728950e',
      kind: 'shape',
      rect: [50.25, 60.5, 150.75, 120.125],
      rotation: 33.3,
      angle: 90,
      text: 'ข้อความ ✓ 𝄞 "quoted"\nsecond line',
      style: { blur: 3, font: 'Tahoma', size: 18, color: '#e53935', bold: true, italic: true, underline: true, align: 'center', opacity: 0.6, shape: 'arrow', stroke: 4, fill: '#ffffff' },
      linePoints: [
        [55, 65],
        [140, 110],
      ],
      lineStart: [1, 0.5],
      lineEnd: [0, 0.5],
      reverseX: true,
      reverseY: false,
      imageData: `${PNG_DATA_PREFIX}${ONE_PIXEL_PNG}`,
      signatureRotation: 90,
    };
    const doc = await load(await blankPdf());
    const render = fixedRenderer();
    await writePageAnnotations(doc, 1, [full], [], render);
    const reread = await load(await doc.save());
    expect(readRecords(reread, 1)).toEqual([full]);
    expect(render.calls[0]).toBe(full);

    const [dict] = annotationDicts(reread);
    expect(dict.keys().map((k) => k.asString()).sort()).toEqual(['/AP', '/Contents', '/F', '/NM', '/Rect', '/Subtype', '/Type', '/ZarvoAnnotation']);
    expect(dict.lookup(PDFName.of('Subtype'))).toBe(PDFName.of('Stamp'));
    expect((dict.lookup(PDFName.of('F')) as PDFNumber).asNumber()).toBe(4);
    for (const key of ['NM', 'Contents', 'ZarvoAnnotation']) {
      const value = dict.lookup(PDFName.of(key));
      expect(value).toBeInstanceOf(PDFHexString);
      expect((value as PDFHexString).asString().slice(0, 4).toLowerCase()).toBe('feff');
    }
    expect((dict.lookup(PDFName.of('NM')) as PDFHexString).decodeText()).toBe(full.id);
    expect((dict.lookup(PDFName.of('Contents')) as PDFHexString).decodeText()).toBe(full.text);
    const rect = (dict.lookup(PDFName.of('Rect')) as PDFArray).asArray().map((n) => (n as PDFNumber).asNumber());
    annotationBounds(full).forEach((v, i) => expect(rect[i]).toBeCloseTo(v, 6));

    const ap = dict.lookup(PDFName.of('AP')) as PDFDict;
    expect(ap.get(PDFName.of('N'))).toBeInstanceOf(PDFRef);
    const form = ap.lookup(PDFName.of('N')) as PDFRawStream;
    expect(form.dict.lookup(PDFName.of('Subtype'))).toBe(PDFName.of('Form'));
    expect(form.dict.lookup(PDFName.of('Filter'))).toBe(PDFName.of('FlateDecode'));
    const [w, h] = [rect[2] - rect[0], rect[3] - rect[1]];
    const bbox = (form.dict.lookup(PDFName.of('BBox')) as PDFArray).asArray().map((n) => (n as PDFNumber).asNumber());
    expect(bbox[0]).toBe(0);
    expect(bbox[2]).toBeCloseTo(w, 6);
    const text = streamText(form);
    const m = /^q (\S+) 0 0 (\S+) 0 0 cm \/Mark Do Q$/.exec(text);
    expect(m).not.toBeNull();
    expect(Number(m![1])).toBeCloseTo(w, 6);
    expect(Number(m![2])).toBeCloseTo(h, 6);
    const mark = (form.dict.lookup(PDFName.of('Resources')) as PDFDict).lookup(PDFName.of('XObject'), PDFDict).lookup(PDFName.of('Mark')) as PDFRawStream;
    expect(mark.dict.lookup(PDFName.of('Subtype'))).toBe(PDFName.of('Image'));
    expect(mark.dict.get(PDFName.of('SMask'))).toBeInstanceOf(PDFRef);
  });

  it('reads an unturned record at its Stamp rectangle and a turned one at its own', async () => {
    const doc = await load(await blankPdf());
    await writePageAnnotations(doc, 1, [record({ id: 'flat' }), record({ id: 'turned', rotation: 10 })], [], fixedRenderer());
    for (const dict of annotationDicts(doc)) dict.set(PDFName.of('Rect'), doc.context.obj([200, 300, 100, 250]));
    const [flat, turned] = readRecords(doc, 1);
    expect(flat.rect).toEqual([100, 250, 200, 300]);
    expect(turned.rect).toEqual([50, 60, 150, 120]);
  });

  it('writes the kind name as Contents for a record without text, and a BBox of at least one unit', async () => {
    const doc = await load(await blankPdf());
    await writePageAnnotations(doc, 1, [record({ kind: 'text', text: '', rect: [10, 10, 10.4, 30] })], [], fixedRenderer());
    const [dict] = annotationDicts(doc);
    expect((dict.lookup(PDFName.of('Contents')) as PDFHexString).decodeText()).toBe('text');
    const rect = (dict.lookup(PDFName.of('Rect')) as PDFArray).asArray().map((n) => (n as PDFNumber).asNumber());
    expect(rect[2] - rect[0]).toBeCloseTo(0.4, 6);
    const form = (dict.lookup(PDFName.of('AP')) as PDFDict).lookup(PDFName.of('N')) as PDFRawStream;
    expect((form.dict.lookup(PDFName.of('BBox')) as PDFArray).asArray().map((n) => (n as PDFNumber).asNumber())).toEqual([0, 0, 1, 20]);
  });

  it('skips a stored record that fails the checks and keeps reading the others', async () => {
    const good = record({ id: 'good' });
    const bad: Record<string, unknown> = {
      'not JSON': '{"id": "x", ',
      'an unknown kind': { ...record(), kind: 'script' },
      'a rectangle in the wrong order': { ...record(), rect: [150, 60, 50, 120] },
      'a rectangle of text': { ...record(), rect: ['0', 0, 10, 10] },
      'a rectangle of three numbers': { ...record(), rect: [0, 0, 10] },
      'a colour that is not one': { ...record(), style: { ...record().style, color: 'url(javascript:x)' } },
      'an opacity above one': { ...record(), style: { ...record().style, opacity: 7 } },
      'a font that breaks out of its quotes': { ...record(), style: { ...record().style, font: 'A", 9999px "B' } },
      'an over-long text': { ...record(), kind: 'text', text: 'x'.repeat(100_001) },
      'an image that is not a PNG address': { ...record(), kind: 'signature', imageData: 'javascript:alert(1)' },
      'a small PNG declaring 100,000 pixels a side': { ...record(), kind: 'signature', imageData: `${PNG_DATA_PREFIX}${pngHead(100_000, 100_000)}` },
      'an angle of 45': { ...record(), angle: 45 },
      'an array': [1, 2, 3],
    };
    const doc = await load(await blankPdf());
    const page = doc.getPages()[0];
    for (const [name, value] of Object.entries(bad)) addForeign(doc, page, name, hexText(typeof value === 'string' ? value : JSON.stringify(value)));
    await writePageAnnotations(doc, 1, [good], [], fixedRenderer());
    addForeign(doc, page, 'same id again', PDFHexString.fromText(JSON.stringify({ ...good, kind: 'note' })));
    expect(readRecords(await load(await doc.save()), 1)).toEqual([good]);
  });

  it('leaves a literal ZarvoAnnotation string foreign: not read, not removed, not flattened', async () => {
    const json = JSON.stringify(record({ id: 'literal' }));
    const bytes = await withForeign([['literal', 'literal', json]]);
    const doc = await load(bytes);
    expect(readRecords(doc, 1)).toEqual([]);
    expect(documentHasAppAnnotations(doc)).toBe(false);
    expect(await flattenAnnotations(bytes)).toBe(bytes);
    const edited = await load(await writeEdits(bytes, { 1: [] }, fixedRenderer()));
    expect(annotationNames(edited)).toEqual(['literal']);
  });

  it('keeps foreign annotations in their order and appends the marks after them', async () => {
    const old = JSON.stringify(record({ id: 'old' }));
    const bytes = await withForeign(['first', ['old', 'hex', old], 'second', 'third']);
    const written = await load(await writeEdits(bytes, { 1: [record({ id: 'new-a' }), record({ id: 'new-b' })] }, fixedRenderer()));
    expect(annotationNames(written)).toEqual(['first', 'second', 'third', 'new-a', 'new-b']);
    expect(readRecords(written, 1).map((r) => r.id)).toEqual(['new-a', 'new-b']);
  });

  it('removes by id only the marks whose JSON names them; marks whose JSON does not parse stay', async () => {
    const bytes = await withForeign([['keep', 'hex', JSON.stringify(record({ id: 'keep' }))], ['drop', 'hex', JSON.stringify(record({ id: 'drop' }))], ['broken', 'hex', '{']]);
    const doc = await load(bytes);
    await writePageAnnotations(doc, 1, [], ['drop'], fixedRenderer());
    expect(annotationNames(doc)).toEqual(['keep', 'broken']);
  });

  it('leaves pages outside the edits untouched and gives them exactly their list when edited', async () => {
    const doc = await load(await blankPdf(2));
    await writePageAnnotations(doc, 2, [record({ id: 'on-two' })], [], fixedRenderer());
    const bytes = await doc.save();
    const out = await load(await writeEdits(bytes, { 1: [record({ id: 'on-one' })] }, fixedRenderer()));
    expect(readRecords(out, 1).map((r) => r.id)).toEqual(['on-one']);
    expect(readRecords(out, 2).map((r) => r.id)).toEqual(['on-two']);
    const cleared = await load(await writeEdits(bytes, { 2: [] }, fixedRenderer()));
    expect(readRecords(cleared, 2)).toEqual([]);
  });
});

describe('flattening', () => {
  it('draws each mark from its appearance under a ZarvoFlattened name and removes it; foreign ones stay', async () => {
    const doc = await load(await withForeign(['foreign']));
    await writePageAnnotations(doc, 1, [record({ id: 'a', rect: [20, 30, 80, 90] }), record({ id: 'b' })], [], fixedRenderer());
    const bytes = await doc.save();
    const flat = await load(await flattenAnnotations(bytes));
    const page = flat.getPages()[0];
    expect(annotationNames(flat)).toEqual(['foreign']);
    expect(documentHasAppAnnotations(flat)).toBe(false);
    const xobjects = (page.node.Resources()!.lookup(PDFName.of('XObject')) as PDFDict).keys().map((k) => k.asString().slice(1));
    const names = xobjects.filter((k) => k.startsWith('ZarvoFlattened'));
    expect(names).toHaveLength(2);
    for (const n of names) expect(n).toMatch(/^ZarvoFlattened-\d{1,10}$/);
    const contents = page.node.Contents() as PDFArray;
    const text = contents
      .asArray()
      .map((ref) => streamText(flat.context.lookup(ref) as PDFRawStream))
      .join('\n');
    expect(text).toContain(`q\n1 0 0 1 20 30 cm\n/${names[0]} Do\nQ`);
    // The page's own content is enclosed in q ... Q before the marks are drawn.
    expect(text.trimStart().startsWith('q')).toBe(true);
  });

  it('answers the same bytes, unsaved, when there is nothing to flatten', async () => {
    const bytes = await withForeign(['foreign']);
    expect(await flattenAnnotations(bytes)).toBe(bytes);
  });

  it('fails as a whole when a mark has no appearance', async () => {
    const doc = await load(await blankPdf());
    await writePageAnnotations(doc, 1, [record({ id: 'a' }), record({ id: 'b' })], [], fixedRenderer());
    annotationDicts(doc)[1].delete(PDFName.of('AP'));
    await expect(flattenAnnotations(await doc.save())).rejects.toThrow(APPEARANCE_UNAVAILABLE);
  });
});

describe('repeated saves', () => {
  it('ten edit-and-save cycles keep the file within a small margin of one save', async () => {
    const render = fixedRenderer(96);
    let bytes = await blankPdf();
    const sizes: number[] = [];
    const marks = [record({ id: 'mark' }), record({ id: 'signature', kind: 'signature', imageData: 'data:image/png;base64,' + 'A'.repeat(4000) })];
    for (let cycle = 0; cycle < 10; cycle++) {
      const moved = marks.map((m) => ({ ...m, rect: [m.rect[0] + cycle, m.rect[1], m.rect[2] + cycle, m.rect[3]] as AnnotationRecord['rect'] }));
      bytes = await writeEdits(bytes, { 1: moved }, render);
      sizes.push(bytes.length);
    }
    const first = sizes[0];
    for (const size of sizes) expect(Math.abs(size - first)).toBeLessThan(first * 0.02);
    // The images of the replaced marks are gone, not merely unreferenced.
    const doc = await load(bytes);
    const images = doc.context.enumerateIndirectObjects().filter(([, o]) => o instanceof PDFRawStream && o.dict.lookup(PDFName.of('Subtype')) === PDFName.of('Image'));
    expect(images).toHaveLength(4);
  });

  it('flattening leaves the flattened appearance and its image, and nothing of the annotation', async () => {
    const doc = await load(await blankPdf());
    await writePageAnnotations(doc, 1, [record({ id: 'a' })], [], fixedRenderer(96));
    const flat = await load(await flattenAnnotations(await doc.save()));
    const objects = flat.context.enumerateIndirectObjects().map(([, o]) => o);
    expect(objects.some((o) => o instanceof PDFDict && o.lookup(PDFName.of('Subtype')) === PDFName.of('Stamp'))).toBe(false);
    expect(objects.filter((o) => o instanceof PDFRawStream && o.dict.lookup(PDFName.of('Subtype')) === PDFName.of('Image'))).toHaveLength(2);
  });

  it('reads an image record only when its PNG header declares at most 20 megapixels', () => {
    const cases: Array<[string, string, boolean]> = [
      ['a one-pixel PNG', ONE_PIXEL_PNG, true],
      ['exactly 20 megapixels', pngHead(5000, 4000), true],
      ['one row more than 20 megapixels', pngHead(5000, 4001), false],
      ['a million pixels a side', pngHead(1_000_000, 1_000_000), false],
      ['the largest side a PNG can declare', pngHead(0x7fffffff, 1), false],
      ['a zero width', pngHead(0, 10), false],
      ['only the PNG signature', 'iVBORw0KGgo=', false],
      ['a JPEG under the PNG prefix', Buffer.from([0xff, 0xd8, 0xff, 0xe0, ...new Array(28).fill(0)]).toString('base64'), false],
      ['another chunk first', pngHead(10, 10).replace(/^(.{16})SUhEUg/, '$1SURBVA'), false],
    ];
    for (const [name, base64, kept] of cases) {
      const checked = checkRecord({ ...record(), kind: 'signature', imageData: `${PNG_DATA_PREFIX}${base64}` });
      expect(checked !== null, name).toBe(kept);
    }
  });
});
