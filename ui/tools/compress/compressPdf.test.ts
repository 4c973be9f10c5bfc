import { describe, expect, it, vi } from 'vitest';
import { deflate } from 'pako';
import { PDFDict, PDFDocument, PDFName, PDFNumber, PDFRawStream, PDFRef, type PDFContext } from 'pdf-lib';
import type { ImageCodec } from './imageCodec';
import { compressionLevel } from './levels';
import { compressPdf, SIGNED_PDF } from './compressPdf';
import { cancelledError } from '../shared/cancellation';

// Whole documents are written and read here: room for a loaded machine (not a speed target).
const PDF_WORK_TIMEOUT = 30_000;

const recommended = compressionLevel('recommended');

/** A codec that records its calls and answers a stand-in JPEG of a chosen size. */
function fakeCodec(size = 100) {
  const calls: Array<{ kind: 'jpeg' | 'samples'; width: number; height: number; quality: number; components?: number; samples?: Uint8Array }> = [];
  const answer = () => new Uint8Array(size).fill(0xab);
  const codec: ImageCodec & { calls: typeof calls } = {
    calls,
    async jpegFromJpeg(_jpeg, width, height, quality) {
      calls.push({ kind: 'jpeg', width, height, quality });
      return answer();
    },
    async jpegFromSamples(samples, components, _w, _h, width, height, quality) {
      calls.push({ kind: 'samples', width, height, quality, components, samples });
      return answer();
    },
  };
  return codec;
}

interface ImageSpec {
  width: number;
  height: number;
  space?: string | unknown[];
  bits?: number;
  filter?: string;
  contents?: Uint8Array;
  extra?: Record<string, unknown>;
}

function imageStream(context: PDFContext, spec: ImageSpec): PDFRef {
  const dict: Record<string, unknown> = {
    Type: 'XObject',
    Subtype: 'Image',
    Width: spec.width,
    Height: spec.height,
    ColorSpace: spec.space ?? 'DeviceRGB',
    BitsPerComponent: spec.bits ?? 8,
    ...(spec.filter ? { Filter: spec.filter } : {}),
    ...(spec.extra ?? {}),
  };
  const contents = spec.contents ?? new Uint8Array(5000).fill(7);
  return context.register(PDFRawStream.of(context.obj(dict as never) as unknown as PDFDict, contents));
}

/** A one-page document holding the given images as XObjects of the page (so that they are reachable). */
async function withImages(specs: ImageSpec[], build?: (doc: PDFDocument, refs: PDFRef[]) => void): Promise<{ bytes: Uint8Array; refs: PDFRef[] }> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([200, 200]);
  const refs = specs.map((spec, i) => {
    const ref = imageStream(doc.context, spec);
    page.node.setXObject(PDFName.of(`Im${i}`), ref);
    return ref;
  });
  build?.(doc, refs);
  return { bytes: await doc.save({ useObjectStreams: false }), refs };
}

async function imageDicts(bytes: Uint8Array): Promise<Array<{ width: number; height: number; space: string; filter: string }>> {
  const doc = await PDFDocument.load(bytes, { updateMetadata: false });
  const out: Array<{ width: number; height: number; space: string; filter: string }> = [];
  for (const [, object] of doc.context.enumerateIndirectObjects()) {
    if (!(object instanceof PDFRawStream) || object.dict.lookup(PDFName.of('Subtype')) !== PDFName.of('Image')) continue;
    const n = (k: string) => (object.dict.lookup(PDFName.of(k)) as PDFNumber).asNumber();
    out.push({ width: n('Width'), height: n('Height'), space: String(object.dict.lookup(PDFName.of('ColorSpace'))), filter: String(object.dict.lookup(PDFName.of('Filter'))) });
  }
  return out;
}

describe('compressPdf images', { timeout: PDF_WORK_TIMEOUT }, () => {
  it.each([
    ['recommended', 4000, 3000, 1600, 1200],
    ['low', 4000, 3000, 3000, 2250],
    ['extreme', 3000, 4000, 675, 900],
    ['recommended', 800, 600, 800, 600],
  ] as const)('at %s a %i × %i JPEG is drawn at %i × %i and replaced when smaller', async (id, w, h, tw, th) => {
    const { bytes } = await withImages([{ width: w, height: h, filter: 'DCTDecode', space: 'DeviceGray', contents: new Uint8Array(20000).fill(1) }]);
    const codec = fakeCodec(500);
    const result = await compressPdf(bytes, compressionLevel(id), undefined, undefined, codec);
    expect(codec.calls.map((c) => [c.width, c.height, c.quality])).toEqual([[tw, th, compressionLevel(id).quality]]);
    expect(result).toMatchObject({ images: 1, skipped: 0, reduced: true });
    expect(await imageDicts(result.bytes)).toEqual([{ width: tw, height: th, space: '/DeviceRGB', filter: '/DCTDecode' }]);
  });

  it.each([
    // Six pictures of 2000 × 2000 (4 million pixels): four at once, the streams' limit.
    [2000, 2000, 4],
    // Six of 4000 × 3000 (12 million): two at once, as three would pass 24 million pixels.
    [4000, 3000, 2],
    // Six of 5000 × 4800 (24 million, the bound): one at a time.
    [5000, 4800, 1],
  ] as const)('re-encodes %i × %i pictures together up to %i at once, and replaces every one', async (w, h, most) => {
    const { bytes } = await withImages(Array.from({ length: 6 }, () => ({ width: w, height: h, filter: 'DCTDecode', contents: new Uint8Array(20000).fill(1) })));
    let active = 0;
    let peak = 0;
    const held: Array<() => void> = [];
    const codec = fakeCodec(500);
    const answer = codec.jpegFromJpeg.bind(codec);
    codec.jpegFromJpeg = async (...args) => {
      active++;
      peak = Math.max(peak, active);
      // Held until the test lets it go, as a real decode takes its time.
      await new Promise<void>((resolve) => held.push(resolve));
      active--;
      return answer(...args);
    };
    const progress: number[] = [];
    const run = compressPdf(bytes, recommended, undefined, (p) => progress.push(p), codec);
    // Each re-encode is let go only once as many as may run together have started.
    for (let left = 6; left > 0; left--) {
      await vi.waitFor(() => expect(held).toHaveLength(Math.min(most, left)), { timeout: 20_000 });
      held.shift()!();
    }
    const result = await run;
    expect(peak).toBe(most);
    expect(result).toMatchObject({ images: 6, skipped: 0, reduced: true });
    expect((await imageDicts(result.bytes)).map((d) => d.filter)).toEqual(Array(6).fill('/DCTDecode'));
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
    expect(progress[progress.length - 1]).toBe(100);
  });

  it('keeps an image whose JPEG would be larger, without counting it as skipped', async () => {
    const { bytes } = await withImages([{ width: 800, height: 600, filter: 'DCTDecode', contents: new Uint8Array(300).fill(1) }]);
    const result = await compressPdf(bytes, recommended, undefined, undefined, fakeCodec(400));
    expect(result).toMatchObject({ images: 0, skipped: 0 });
    expect(await imageDicts(result.bytes)).toEqual([{ width: 800, height: 600, space: '/DeviceRGB', filter: '/DCTDecode' }]);
  });

  it('skips images it must not or cannot re-encode, and leaves masks and annotation appearances alone uncounted', async () => {
    const codec = fakeCodec();
    const { bytes } = await withImages(
      [
        { width: 100, height: 100, space: 'DeviceGray', filter: 'FlateDecode', contents: deflate(new Uint8Array(10000)) }, // 0: the soft mask of 1
        { width: 100, height: 100, filter: 'DCTDecode' }, // 1: has an SMask
        { width: 100, height: 100, bits: 1, space: 'DeviceGray' }, // 2: 1-bit
        { width: 100, height: 100, space: ['Indexed', 'DeviceRGB', 1, '<000000ffffff>'] }, // 3: indexed
        { width: 100, height: 100, space: ['ICCBased', 0] }, // 4: ICC-based (reference filled below)
        { width: 63, height: 100 }, // 5: too narrow
        { width: 5000, height: 5000 }, // 6: too many pixels
        { width: 100, height: 100, filter: 'LZWDecode' }, // 7: another filter
        { width: 100, height: 100, filter: 'DCTDecode', extra: { Decode: [1, 0, 1, 0, 1, 0] } }, // 8: Decode
      ],
      (doc, refs) => {
        const smasked = doc.context.lookup(refs[1]) as PDFRawStream;
        smasked.dict.set(PDFName.of('SMask'), refs[0]);
        // An annotation whose appearance draws an image of its own.
        const appearanceImage = imageStream(doc.context, { width: 100, height: 100, filter: 'DCTDecode' });
        const form = doc.context.register(
          PDFRawStream.of(doc.context.obj({ Type: 'XObject', Subtype: 'Form', BBox: [0, 0, 10, 10], Resources: { XObject: { Im: appearanceImage } } }), new Uint8Array([32])),
        );
        const annot = doc.context.register(doc.context.obj({ Type: 'Annot', Subtype: 'Stamp', Rect: [0, 0, 10, 10], AP: { N: form } }));
        doc.getPages()[0].node.set(PDFName.of('Annots'), doc.context.obj([annot]));
      },
    );
    const result = await compressPdf(bytes, recommended, undefined, undefined, codec);
    expect(result.skipped).toBe(8);
    expect(result.images).toBe(0);
    expect(codec.calls).toEqual([]);
  });

  it('undoes a PNG predictor before re-encoding; a row with filter byte 5 skips the image', async () => {
    const width = 64;
    const height = 64;
    // Every row "Up" (filter 2) of a first row that ramps: every row equals the first.
    const rows = new Uint8Array((width * 3 + 1) * height);
    for (let y = 0; y < height; y++) {
      rows[y * (width * 3 + 1)] = y === 0 ? 0 : 2;
      if (y === 0) for (let i = 0; i < width * 3; i++) rows[1 + i] = i & 0xff;
    }
    const broken = rows.slice();
    broken[5 * (width * 3 + 1)] = 5;
    const parms = { Predictor: 15, Colors: 3, Columns: width, BitsPerComponent: 8 };
    const { bytes } = await withImages([
      { width, height, filter: 'FlateDecode', contents: deflate(rows), extra: { DecodeParms: parms } },
      { width, height, filter: 'FlateDecode', contents: deflate(broken), extra: { DecodeParms: parms } },
    ]);
    const codec = fakeCodec(10);
    const result = await compressPdf(bytes, recommended, undefined, undefined, codec);
    expect(result).toMatchObject({ images: 1, skipped: 1 });
    const samples = codec.calls[0].samples!;
    expect(samples.length).toBe(width * height * 3);
    expect(Array.from(samples.subarray(63 * width * 3, 63 * width * 3 + 4))).toEqual([0, 1, 2, 3]);
  });

  it('an image that inflates beyond its size is skipped, not expanded', async () => {
    const { bytes } = await withImages([{ width: 64, height: 64, filter: 'FlateDecode', contents: deflate(new Uint8Array(64 * 64 * 3 * 50)) }]);
    const codec = fakeCodec(10);
    const result = await compressPdf(bytes, recommended, undefined, undefined, codec);
    expect(result).toMatchObject({ images: 0, skipped: 1 });
    expect(codec.calls).toEqual([]);
  });
});

describe('compressPdf streams and the file', { timeout: PDF_WORK_TIMEOUT }, () => {
  async function withContentStream(length: number): Promise<Uint8Array> {
    const doc = await PDFDocument.create();
    const page = doc.addPage([200, 200]);
    const text = '0 0 m 10 10 l S\n'.repeat(20).slice(0, length);
    const ref = doc.context.register(PDFRawStream.of(doc.context.obj({}), new TextEncoder().encode(text)));
    page.node.set(PDFName.of('Contents'), ref);
    return doc.save({ useObjectStreams: false });
  }

  async function contentFilter(bytes: Uint8Array): Promise<string> {
    const doc = await PDFDocument.load(bytes, { updateMetadata: false });
    const contents = doc.getPages()[0].node.lookup(PDFName.of('Contents')) as PDFRawStream;
    return String(contents.dict.lookup(PDFName.of('Filter')));
  }

  it.each([
    [129, '/FlateDecode'],
    [128, 'undefined'],
  ])('an unfiltered stream of %i bytes ends with the filter %s', async (length, filter) => {
    const result = await compressPdf(await withContentStream(length), recommended, undefined, undefined, fakeCodec());
    expect(await contentFilter(result.bytes)).toBe(filter);
  });

  it('drops objects nothing references', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([100, 100]);
    for (let i = 0; i < 5; i++) doc.context.register(doc.context.obj({ Orphan: i }));
    const result = await compressPdf(await doc.save({ useObjectStreams: false }), recommended, undefined, undefined, fakeCodec());
    expect(result.removed).toBe(5);
  });

  it('refuses a signed PDF', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([100, 100]);
    const sig = doc.context.register(doc.context.obj({ Type: 'Sig', ByteRange: [0, 10, 20, 30] }));
    doc.catalog.set(PDFName.of('Sig'), sig);
    await expect(compressPdf(await doc.save(), recommended, undefined, undefined, fakeCodec())).rejects.toThrow(SIGNED_PDF);
  });

  it('answers the very input bytes when nothing gets smaller', async () => {
    // A minimal file written by hand: pdf-lib's rewrite can only be longer.
    const objects = ['<</Type/Catalog/Pages 2 0 R>>', '<</Type/Pages/Kids[3 0 R]/Count 1>>', '<</Type/Page/Parent 2 0 R/MediaBox[0 0 9 9]>>'];
    let text = '%PDF-1.4\n';
    const offsets: number[] = [];
    objects.forEach((o, i) => {
      offsets.push(text.length);
      text += `${i + 1} 0 obj${o}endobj\n`;
    });
    const xref = text.length;
    text += `xref\n0 4\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}trailer<</Size 4/Root 1 0 R>>\nstartxref\n${xref}\n%%EOF`;
    const input = new TextEncoder().encode(text);
    const result = await compressPdf(input, recommended, undefined, undefined, fakeCodec());
    expect(result.reduced).toBe(false);
    expect(result.bytes).toBe(input);
  });

  it('keeps page sizes and rotations, and reports progress up to 100', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([300, 400]).setRotation({ type: 'degrees', angle: 90 } as never);
    doc.addPage([500, 200]);
    const progress: number[] = [];
    const result = await compressPdf(await doc.save({ useObjectStreams: false }), recommended, undefined, (p) => progress.push(p), fakeCodec());
    const out = await PDFDocument.load(result.bytes);
    expect(out.getPages().map((p) => [p.getWidth(), p.getHeight(), p.getRotation().angle])).toEqual([
      [300, 400, 90],
      [500, 200, 0],
    ]);
    expect(progress[progress.length - 1]).toBe(100);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
  });

  it('a cancel while an image is re-encoded ends the whole call', async () => {
    const { bytes } = await withImages([
      { width: 100, height: 100, filter: 'DCTDecode' },
      { width: 100, height: 100, filter: 'DCTDecode' },
    ]);
    const controller = new AbortController();
    const codec = fakeCodec();
    codec.jpegFromJpeg = async () => {
      controller.abort();
      return new Uint8Array(10);
    };
    await expect(compressPdf(bytes, recommended, controller.signal, undefined, codec)).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('a cancel stops the re-encodes already running, of JPEG and of raw images, and ends the call without a result', async () => {
    // Four re-encodes run at once; none of them ever ends unless its signal stops it.
    const { bytes } = await withImages([
      ...Array.from({ length: 3 }, () => ({ width: 100, height: 100, filter: 'DCTDecode' })),
      { width: 100, height: 100, space: 'DeviceGray', contents: new Uint8Array(10000).fill(7) },
      { width: 100, height: 100, filter: 'DCTDecode' },
    ]);
    const controller = new AbortController();
    const running: Array<{ kind: string; stopped: boolean }> = [];
    const untilStopped = (kind: string, signal: AbortSignal | undefined) => {
      const call = { kind, stopped: false };
      running.push(call);
      return new Promise<Uint8Array>((_, reject) =>
        signal?.addEventListener('abort', () => {
          call.stopped = true;
          reject(cancelledError());
        }),
      );
    };
    const codec = fakeCodec();
    codec.jpegFromJpeg = (_jpeg, _w, _h, _q, signal) => untilStopped('jpeg', signal);
    codec.jpegFromSamples = (_s, _c, _sw, _sh, _w, _h, _q, signal) => untilStopped('samples', signal);
    const progress: number[] = [];
    const run = compressPdf(bytes, recommended, controller.signal, (p) => progress.push(p), codec);
    run.catch(() => {});
    await vi.waitFor(() => expect(running.map((c) => c.kind).sort()).toEqual(['jpeg', 'jpeg', 'jpeg', 'samples']));
    controller.abort();
    await expect(run).rejects.toMatchObject({ name: 'AbortError' });
    expect(running.every((c) => c.stopped)).toBe(true);
    expect(running).toHaveLength(4);
    expect(progress).not.toContain(100);
  });
});
