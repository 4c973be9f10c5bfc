// Making a PDF smaller in the page: suitable images re-encoded as JPEG at a level's quality and
// size limit, unfiltered streams deflated, objects that nothing references dropped, and the file
// rewritten with object streams. The result is checked against the input's pages, and whichever of
// result and input is smaller is kept, so a file never grows.

import { ParseSpeeds, PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber, PDFRawStream, PDFRef, type PDFObject } from 'pdf-lib';
import { loadForChange } from '../../document/loadForChange';
import { throwIfCancelled, isCancelled, yieldToEventLoop } from '../shared/cancellation';
import { browserImageCodec, type ImageCodec } from './imageCodec';
import type { CompressionLevel } from './levels';
import { targetImageSize } from './levels';
import { markReachable, removeUnreachableObjects } from './objectGraph';
import { undoImagePredictor, type PredictorParameters } from '../../document/predictor';
import { deflateBytes, inflateBounded } from './streamCodecs';

export const SIGNED_PDF = 'Signed PDFs cannot be compressed.';
export const VALIDATION_FAILED = 'Compressed PDF validation failed.';

/** Streams without a filter and at most this long are left as they are. */
export const DEFLATE_THRESHOLD = 128;
/** Images above this many pixels are not decoded. */
export const MAX_IMAGE_PIXELS = 24_000_000;
/** Images narrower or lower than this are not worth re-encoding. */
export const MIN_IMAGE_SIDE = 64;

/** Streams rewritten at the same time (decoding and encoding images overlap). */
const PARALLEL_STREAMS = 4;
/**
 * Objects pdf-lib parses between two pauses. Its pauses are zero-delay timers, which web engines
 * hold back to 4 ms or more each; at its default of 100 objects a large file waited longer than it
 * parsed.
 */
const PARSE_SPEED = ParseSpeeds.Fast;

export interface CompressionResult {
  /** The smaller of the rewritten file and the input. */
  bytes: Uint8Array;
  /** The rewritten file is smaller than the input. */
  reduced: boolean;
  /** Images replaced. */
  images: number;
  /** Images not replaced. */
  skipped: number;
  /** Unreferenced objects deleted. */
  removed: number;
}

const NAME = {
  ByteRange: PDFName.of('ByteRange'),
  Annots: PDFName.of('Annots'),
  AP: PDFName.of('AP'),
  SMask: PDFName.of('SMask'),
  Mask: PDFName.of('Mask'),
  Filter: PDFName.of('Filter'),
  DecodeParms: PDFName.of('DecodeParms'),
  Subtype: PDFName.of('Subtype'),
  Image: PDFName.of('Image'),
  ColorSpace: PDFName.of('ColorSpace'),
  DeviceRGB: PDFName.of('DeviceRGB'),
  DeviceGray: PDFName.of('DeviceGray'),
  BitsPerComponent: PDFName.of('BitsPerComponent'),
  Decode: PDFName.of('Decode'),
  ImageMask: PDFName.of('ImageMask'),
  Width: PDFName.of('Width'),
  Height: PDFName.of('Height'),
  FlateDecode: PDFName.of('FlateDecode'),
  DCTDecode: PDFName.of('DCTDecode'),
};

/** The stream's filter name: its Filter, or the only element of a one-element array; null without one; '?' for anything else. */
function filterOf(dict: PDFDict): string | null {
  const filter = dict.lookup(NAME.Filter);
  if (filter === undefined) return null;
  if (filter instanceof PDFName) return filter.decodeText();
  if (filter instanceof PDFArray && filter.size() === 1) {
    const only = dict.context.lookup(filter.get(0));
    if (only instanceof PDFName) return only.decodeText();
  }
  return '?';
}

function numberOf(dict: PDFDict, key: PDFName): number | undefined {
  const value = dict.lookup(key);
  return value instanceof PDFNumber ? value.asNumber() : undefined;
}

/** The predictor parameters of DecodeParms (or its first element when it is an array). */
function predictorParameters(dict: PDFDict): PredictorParameters | undefined {
  let parms: PDFObject | undefined = dict.lookup(NAME.DecodeParms);
  if (parms instanceof PDFArray) parms = parms.size() > 0 ? dict.context.lookup(parms.get(0)) : undefined;
  if (!(parms instanceof PDFDict)) return undefined;
  const read = (key: string) => numberOf(parms as PDFDict, PDFName.of(key));
  return { Predictor: read('Predictor'), BitsPerComponent: read('BitsPerComponent'), Columns: read('Columns'), Colors: read('Colors') };
}

/** The references of every object that image re-encoding must leave alone: annotation appearances and masks. */
function protectedObjects(doc: PDFDocument, objects: ReadonlyArray<[PDFRef, PDFObject]>): Set<PDFRef> {
  const context = doc.context;
  const reached = new Set<PDFRef>();
  for (const page of doc.getPages()) {
    const annots = page.node.lookup(NAME.Annots);
    if (!(annots instanceof PDFArray)) continue;
    for (let i = 0; i < annots.size(); i++) {
      const annot = context.lookup(annots.get(i));
      if (annot instanceof PDFDict) markReachable(context, annot.get(NAME.AP), reached);
    }
  }
  for (const [, object] of objects) {
    if (!(object instanceof PDFRawStream)) continue;
    for (const key of [NAME.SMask, NAME.Mask]) {
      const value = object.dict.get(key);
      if (value instanceof PDFRef) reached.add(value);
    }
  }
  return reached;
}

/** Why an image is not re-encoded, or null when it may be. */
function unsuitableImage(dict: PDFDict, filter: string | null): string | null {
  const space = dict.lookup(NAME.ColorSpace);
  if (space !== NAME.DeviceRGB && space !== NAME.DeviceGray) return 'colour space';
  if (numberOf(dict, NAME.BitsPerComponent) !== 8) return 'bits per component';
  if (dict.has(NAME.SMask) || dict.has(NAME.Mask) || dict.has(NAME.Decode) || dict.has(NAME.ImageMask)) return 'mask or decode';
  const width = numberOf(dict, NAME.Width) ?? 0;
  const height = numberOf(dict, NAME.Height) ?? 0;
  if (width * height > MAX_IMAGE_PIXELS) return 'too large';
  if (width < MIN_IMAGE_SIDE || height < MIN_IMAGE_SIDE) return 'too small';
  if (filter !== 'DCTDecode' && filter !== 'FlateDecode' && filter !== null) return 'filter';
  return null;
}

/** A copy of the stream dictionary for new contents: the entries changed, the others kept. */
function changedDict(dict: PDFDict, set: Array<[PDFName, PDFObject]>, remove: PDFName[]): PDFDict {
  const copy = dict.clone(dict.context);
  for (const key of remove) copy.delete(key);
  for (const [key, value] of set) copy.set(key, value);
  return copy;
}

interface PageShape {
  width: number;
  height: number;
  rotation: number;
}

function pageShapes(doc: PDFDocument): PageShape[] {
  return doc.getPages().map((page) => {
    const { width, height } = page.getSize();
    return { width, height, rotation: page.getRotation().angle };
  });
}

/**
 * Compresses a PDF at a level. onProgress receives whole percentages; the signal is checked
 * between steps and ends the call with the cancelled error. Fails with "Signed PDFs cannot be
 * compressed.", "Compressed PDF validation failed." or pdf-lib's message for a file it cannot load.
 */
export async function compressPdf(
  bytes: Uint8Array,
  level: CompressionLevel,
  signal?: AbortSignal,
  onProgress?: (percent: number) => void,
  codec: ImageCodec = browserImageCodec,
): Promise<CompressionResult> {
  const doc = await loadForChange(bytes, { parseSpeed: PARSE_SPEED, copy: false });
  throwIfCancelled(signal);
  const context = doc.context;
  const objects = context.enumerateIndirectObjects();
  if (objects.some(([, object]) => object instanceof PDFDict && object.has(NAME.ByteRange))) throw new Error(SIGNED_PDF);
  const baseline = bytes;
  const keep = protectedObjects(doc, objects);
  let images = 0;
  let skipped = 0;

  /** Deflates an unfiltered stream and re-encodes an image; answers when the stream is settled. */
  const rewriteStream = async (ref: PDFRef, object: PDFRawStream, filter: string | null, image: boolean): Promise<void> => {
    let stream = object;
    const dict = stream.dict;

    // Unfiltered streams of more than 128 bytes are deflated when that makes them shorter.
    if (filter === null && stream.contents.length > DEFLATE_THRESHOLD) {
      const deflated = await deflateBytes(stream.contents);
      if (deflated.length < stream.contents.length) {
        const next = PDFRawStream.of(changedDict(dict, [[NAME.Filter, NAME.FlateDecode]], [NAME.DecodeParms]), deflated);
        context.assign(ref, next);
        stream = next;
      }
    }
    if (!image) return;

    try {
      const width = numberOf(dict, NAME.Width)!;
      const height = numberOf(dict, NAME.Height)!;
      const components = dict.lookup(NAME.ColorSpace) === NAME.DeviceRGB ? 3 : 1;
      const target = targetImageSize(width, height, level.edge);
      let jpeg: Uint8Array;
      if (filter === 'DCTDecode') {
        jpeg = await codec.jpegFromJpeg(object.contents, target.width, target.height, level.quality, signal);
      } else {
        const parameters = predictorParameters(dict);
        const predicted = parameters?.Predictor !== undefined && parameters.Predictor >= 10;
        const expected = (width * components + (predicted ? 1 : 0)) * height;
        const raw = filter === 'FlateDecode' ? await inflateBounded(object.contents, expected) : object.contents;
        const samples = undoImagePredictor(raw, width, height, components, parameters);
        if (samples.length !== width * height * components) throw new Error('Image data does not match its size');
        jpeg = await codec.jpegFromSamples(samples, components as 1 | 3, width, height, target.width, target.height, level.quality, signal);
      }
      if (signal?.aborted) return;
      if (jpeg.length < stream.contents.length) {
        const next = PDFRawStream.of(
          changedDict(
            dict,
            [
              [NAME.Width, PDFNumber.of(target.width)],
              [NAME.Height, PDFNumber.of(target.height)],
              [NAME.ColorSpace, NAME.DeviceRGB],
              [NAME.Filter, NAME.DCTDecode],
            ],
            [NAME.DecodeParms],
          ),
          jpeg,
        );
        context.assign(ref, next);
        images++;
      }
    } catch (error) {
      // A cancelled run ends below, after the loop's next check; any other failure keeps the image.
      if (isCancelled(error) || signal?.aborted) return;
      skipped++;
    }
  };

  // Streams are rewritten several at a time: while the browser decodes or encodes one image away
  // from the page's thread, the next is read. The pictures being worked on together stay within
  // the pixel bound of a single image, so memory stays that of the largest image.
  const running = new Set<Promise<void>>();
  let pixelsInFlight = 0;
  let failure: { error: unknown } | undefined;
  let finished = 0;
  const settled = () => {
    finished++;
    onProgress?.(Math.round((finished / objects.length) * 100));
  };
  const rethrow = () => {
    if (failure) throw failure.error;
  };

  try {
    for (let index = 0; index < objects.length; index++) {
      const [ref, object] = objects[index];
      let task: { filter: string | null; image: boolean; pixels: number } | undefined;
      if (object instanceof PDFRawStream) {
        const dict = object.dict;
        const filter = filterOf(dict);
        let image = false;
        if (dict.lookup(NAME.Subtype) === NAME.Image && !keep.has(ref)) {
          if (unsuitableImage(dict, filter) !== null) skipped++;
          else image = true;
        }
        if (image || (filter === null && object.contents.length > DEFLATE_THRESHOLD)) {
          const pixels = image ? numberOf(dict, NAME.Width)! * numberOf(dict, NAME.Height)! : 0;
          task = { filter, image, pixels };
        }
      }
      if (task === undefined) {
        settled();
      } else {
        while (running.size >= PARALLEL_STREAMS || (running.size > 0 && pixelsInFlight + task.pixels > MAX_IMAGE_PIXELS)) {
          await Promise.race(running);
          rethrow();
          throwIfCancelled(signal);
        }
        const pixels = task.pixels;
        pixelsInFlight += pixels;
        const work: Promise<void> = rewriteStream(ref, object as PDFRawStream, task.filter, task.image)
          .catch((error: unknown) => {
            failure ??= { error };
          })
          .finally(() => {
            running.delete(work);
            pixelsInFlight -= pixels;
            settled();
          });
        running.add(work);
      }
      if (index % 8 === 0) await yieldToEventLoop();
      rethrow();
      throwIfCancelled(signal);
    }
  } finally {
    // A cancel or a failure ends the call only once the streams already being rewritten have
    // settled, so that none of them changes the document afterwards. A cancel settles them at once:
    // the codec gives up its calls, and the engine's decoding and encoding that cannot be stopped
    // finish unseen, so a new run's image work can overlap theirs for a while.
    await Promise.allSettled(running);
  }
  await Promise.all(running);
  rethrow();

  throwIfCancelled(signal);
  const removed = removeUnreachableObjects(doc);
  const saved = await doc.save({ useObjectStreams: true, updateFieldAppearances: false, objectsPerTick: 30 });

  throwIfCancelled(signal);
  const check = await PDFDocument.load(saved, { updateMetadata: false, parseSpeed: PARSE_SPEED });
  const before = pageShapes(doc);
  const after = pageShapes(check);
  const same = before.length === after.length && before.every((p, i) => p.width === after[i].width && p.height === after[i].height && p.rotation === after[i].rotation);
  if (!same) throw new Error(VALIDATION_FAILED);

  const reduced = saved.length < baseline.length;
  return { bytes: reduced ? saved : baseline, reduced, images, skipped, removed };
}
