// A document read through its cross-reference: each object is parsed where the cross-reference
// says it stands, when it is first asked for. Walking the page tree this way costs the objects of
// the tree, not a parse of the whole file, so the pages of a file of any size can be decided while
// it opens. The cross-reference is read here, because pdf-lib's loading never uses it (it parses
// every object of the file from the start) and its stream decoding knows no predictors, which
// cross-reference streams use; each object, and the numbers and keywords around it, is read by
// `ObjectReader`, which keeps only the entries this reading and the walk use.
//
// Whatever does not fit (no cross-reference at its place, an object not where it is said to be or
// that does not read, a filter or predictor not handled) fails with `CrossReferenceError`: the caller
// then reads the whole file instead.

import { inflate } from 'pako';
import { PDFArray, PDFContext, PDFDict, PDFName, PDFNumber, PDFRawStream, PDFRef, type PDFObject } from 'pdf-lib';
import { ObjectReader } from './objectReading';
import { undoImagePredictor } from '../predictor';
import type { PageTreeDocument } from './pageTree';

export class CrossReferenceError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CrossReferenceError';
  }
}

/** Where an object stands: at a byte offset, in an object stream, or nowhere (a free entry). */
type Entry = { at: number; generation: number } | { stream: number } | null;

const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const STARTXREF = ascii('startxref');
// startxref stands at the end; a little junk after %%EOF is common.
const TAIL_BYTES = 4096;

/** The next token of `tokens` as an unsigned integer; fails when it is none. */
function integer(tokens: ObjectReader): number {
  const value = tokens.integer();
  if (value === undefined) throw new CrossReferenceError(`A number was expected at byte ${tokens.pos}.`);
  return value;
}

/** The last place of `needle` at or after `from`, or -1. */
function lastIndexOf(bytes: Uint8Array, needle: Uint8Array, from: number): number {
  outer: for (let i = bytes.length - needle.length; i >= from; i--) {
    for (let j = 0; j < needle.length; j++) if (bytes[i + j] !== needle[j]) continue outer;
    return i;
  }
  return -1;
}

const name = (text: string) => PDFName.of(text);

/** The decoded bytes of a stream: none, or Flate with or without a predictor. */
function streamBytes(stream: PDFRawStream): Uint8Array {
  const filter = stream.dict.get(name('Filter'));
  const filters = filter instanceof PDFArray ? filter.asArray() : filter === undefined ? [] : [filter];
  let parms = stream.dict.get(name('DecodeParms'));
  if (parms instanceof PDFArray) parms = parms.size() === 1 ? parms.get(0) : undefined;
  const predictor = parms instanceof PDFDict ? parms.get(name('Predictor')) : undefined;
  if (filters.length === 0) return stream.contents;
  if (filters.length === 1 && filters[0] === name('FlateDecode')) {
    let data: Uint8Array;
    try {
      data = inflate(stream.contents);
    } catch {
      throw new CrossReferenceError('A stream of the cross-reference does not inflate.');
    }
    if (!(predictor instanceof PDFNumber) || predictor.asNumber() === 1) return data;
    const number = (key: string, fallback: number) => {
      const value = (parms as PDFDict).get(name(key));
      return value instanceof PDFNumber ? value.asNumber() : fallback;
    };
    const columns = number('Columns', 1);
    const colors = number('Colors', 1);
    const rowBytes = columns * colors + (predictor.asNumber() >= 10 ? 1 : 0);
    const rows = Math.floor(data.length / Math.max(rowBytes, 1));
    try {
      return undoImagePredictor(data.subarray(0, rows * rowBytes), columns, rows, colors, {
        Predictor: predictor.asNumber(),
        Columns: columns,
        Colors: colors,
        BitsPerComponent: number('BitsPerComponent', 8),
      });
    } catch (error) {
      throw new CrossReferenceError(`A stream's predictor is not handled (${(error as Error).message}).`);
    }
  }
  throw new CrossReferenceError('A stream of the cross-reference has a filter that is not handled.');
}

/** The non-negative integer of a dictionary entry, or undefined. */
function integerOf(dict: PDFDict, key: string): number | undefined {
  const value = dict.get(name(key));
  return value instanceof PDFNumber && Number.isInteger(value.asNumber()) && value.asNumber() >= 0 ? value.asNumber() : undefined;
}

/** A document's objects, parsed from its bytes as they are asked for. */
export class CrossReferencedObjects {
  private readonly entries = new Map<number, Entry>();
  private readonly parsed = new Map<PDFRef, PDFObject | undefined>();
  // Each object stream's decoded bytes and the offsets of the objects it holds.
  private readonly objectStreams = new Map<number, { data: Uint8Array; first: number; offsets: Map<number, number> }>();
  private readonly context = PDFContext.create();
  // Objects being read for a stream's length, so that a length that names its own stream is not followed.
  private readonly reading = new Set<number>();
  /** The newest trailer (of a table, or the dictionary of a cross-reference stream). */
  readonly trailer: PDFDict;
  /** Objects parsed so far, for the cost of a reading. */
  parsedCount = 0;

  constructor(private readonly bytes: Uint8Array) {
    const at = lastIndexOf(bytes, STARTXREF, Math.max(0, bytes.length - TAIL_BYTES));
    if (at < 0) throw new CrossReferenceError('The file has no startxref.');
    let offset: number | undefined = integer(this.tokens(at + STARTXREF.length));
    let trailer: PDFDict | undefined;
    // Sections from the newest: an object takes the first place any section gives it.
    const seen = new Set<number>();
    while (offset !== undefined) {
      if (seen.has(offset) || offset >= bytes.length) throw new CrossReferenceError(`No cross-reference section at byte ${offset}.`);
      seen.add(offset);
      const section = this.readSection(offset);
      trailer ??= section;
      const hybrid = section.get(name('XRefStm'));
      if (hybrid instanceof PDFNumber) this.readSection(hybrid.asNumber());
      offset = integerOf(section, 'Prev');
    }
    this.trailer = trailer!;
  }

  /** The file is encrypted (its object streams cannot be read without decrypting them). */
  get encrypted(): boolean {
    return this.trailer.has(name('Encrypt'));
  }

  /** Reads the section at `offset` (a table or a stream) into the entries; answers its trailer. */
  private readSection(offset: number): PDFDict {
    const tokens = this.tokens(offset);
    if (tokens.keyword('xref')) return this.readTable(tokens);
    const stream = this.parseAt(offset, undefined);
    if (!(stream instanceof PDFRawStream) || stream.dict.get(name('Type')) !== name('XRef')) {
      throw new CrossReferenceError(`No cross-reference section at byte ${offset}.`);
    }
    this.readStream(stream);
    return stream.dict;
  }

  private set(objectNumber: number, entry: Entry): void {
    if (!this.entries.has(objectNumber)) this.entries.set(objectNumber, entry);
  }

  private readTable(tokens: ObjectReader): PDFDict {
    for (;;) {
      if (tokens.keyword('trailer')) break;
      const firstNumber = integer(tokens);
      const count = integer(tokens);
      for (let i = 0; i < count; i++) {
        const at = integer(tokens);
        const generation = integer(tokens);
        const kind = tokens.word();
        if (kind !== 'n' && kind !== 'f') throw new CrossReferenceError(`A cross-reference entry is broken at byte ${tokens.pos}.`);
        // Offset 0 marks an object in use that the writer did not place; no reader can find it there.
        this.set(firstNumber + i, kind === 'n' && at > 0 ? { at, generation } : null);
      }
    }
    tokens.skipSpace();
    const trailer = this.parseObjectAt(tokens.pos);
    if (!(trailer instanceof PDFDict)) throw new CrossReferenceError('The trailer is not a dictionary.');
    return trailer;
  }

  private readStream(stream: PDFRawStream): void {
    const { dict } = stream;
    const widths = dict.get(name('W'));
    if (!(widths instanceof PDFArray) || widths.size() < 3) throw new CrossReferenceError('A cross-reference stream has no widths.');
    const w = widths.asArray().slice(0, 3).map((value) => (value instanceof PDFNumber ? value.asNumber() : -1));
    if (w.some((width) => !Number.isInteger(width) || width < 0 || width > 8)) throw new CrossReferenceError('A cross-reference stream has bad widths.');
    const size = integerOf(dict, 'Size');
    const index = dict.get(name('Index'));
    const ranges: number[] = [];
    if (index instanceof PDFArray) {
      for (const value of index.asArray()) ranges.push(value instanceof PDFNumber ? value.asNumber() : -1);
    } else if (size !== undefined) {
      ranges.push(0, size);
    }
    if (ranges.length % 2 !== 0 || ranges.some((n) => !Number.isInteger(n) || n < 0)) throw new CrossReferenceError('A cross-reference stream has a bad Index.');
    const data = streamBytes(stream);
    const row = w[0] + w[1] + w[2];
    let pos = 0;
    const field = (width: number) => {
      let value = 0;
      for (let i = 0; i < width; i++) value = value * 256 + data[pos++];
      return value;
    };
    for (let r = 0; r < ranges.length; r += 2) {
      const [firstNumber, count] = [ranges[r], ranges[r + 1]];
      if (pos + count * row > data.length) throw new CrossReferenceError('A cross-reference stream is shorter than its Index.');
      for (let i = 0; i < count; i++) {
        const type = w[0] === 0 ? 1 : field(w[0]);
        const second = field(w[1]);
        const third = field(w[2]);
        if (type === 1) this.set(firstNumber + i, second > 0 ? { at: second, generation: third } : null);
        else if (type === 2) this.set(firstNumber + i, { stream: second });
        else if (type === 0) this.set(firstNumber + i, null);
        // Other types are reserved and name no object.
      }
    }
  }

  /** The object written at `pos` (after its "N G obj"), checked to be `ref` when one is given. */
  private parseAt(pos: number, ref: { objectNumber: number; generation: number } | undefined): PDFObject {
    const tokens = this.tokens(pos);
    const objectNumber = integer(tokens);
    const generation = integer(tokens);
    if (!tokens.keyword('obj')) throw new CrossReferenceError(`"obj" was expected at byte ${tokens.pos}.`);
    if (ref && (ref.objectNumber !== objectNumber || ref.generation !== generation)) {
      throw new CrossReferenceError(`Object ${ref.objectNumber} is not at byte ${pos}.`);
    }
    return this.parseObjectAt(tokens.pos);
  }

  /** A reader of `bytes` at `pos`, for the plain tokens around objects (numbers and keywords). */
  private tokens(pos: number, bytes = this.bytes): ObjectReader {
    const reader = new ObjectReader(bytes, this.context);
    reader.pos = pos;
    return reader;
  }

  private parseObjectAt(pos: number, bytes = this.bytes): PDFObject {
    this.parsedCount++;
    try {
      return new ObjectReader(bytes, this.context, (ref) => this.lengthOf(ref)).objectAt(pos);
    } catch (error) {
      throw new CrossReferenceError(`An object at byte ${pos} does not parse (${(error as Error).message}).`);
    }
  }

  private objectStream(streamNumber: number) {
    let hit = this.objectStreams.get(streamNumber);
    if (hit) return hit;
    const entry = this.entries.get(streamNumber);
    if (!entry || !('at' in entry)) throw new CrossReferenceError(`Object stream ${streamNumber} is not in the cross-reference.`);
    const stream = this.parseAt(entry.at, { objectNumber: streamNumber, generation: entry.generation });
    if (!(stream instanceof PDFRawStream)) throw new CrossReferenceError(`Object ${streamNumber} is no object stream.`);
    const count = integerOf(stream.dict, 'N');
    const first = integerOf(stream.dict, 'First');
    if (count === undefined || first === undefined) throw new CrossReferenceError(`Object stream ${streamNumber} has no N or First.`);
    const data = streamBytes(stream);
    const tokens = this.tokens(0, data);
    const offsets = new Map<number, number>();
    for (let i = 0; i < count; i++) {
      const objectNumber = integer(tokens);
      const offset = integer(tokens);
      if (!offsets.has(objectNumber)) offsets.set(objectNumber, first + offset);
    }
    hit = { data, first, offsets };
    this.objectStreams.set(streamNumber, hit);
    return hit;
  }

  /** A stream's length written as an object of its own, when the cross-reference places it already. */
  private lengthOf(ref: PDFRef): number | undefined {
    const entry = this.entries.get(ref.objectNumber);
    if (!entry || !('at' in entry) || this.reading.has(ref.objectNumber)) return undefined;
    this.reading.add(ref.objectNumber);
    try {
      const value = this.resolve(ref);
      return value instanceof PDFNumber ? value.asNumber() : undefined;
    } catch {
      return undefined;
    } finally {
      this.reading.delete(ref.objectNumber);
    }
  }

  /** The object a reference names, or undefined when the cross-reference names none. */
  private resolve(ref: PDFRef): PDFObject | undefined {
    if (this.parsed.has(ref)) return this.parsed.get(ref);
    const entry = this.entries.get(ref.objectNumber);
    let object: PDFObject | undefined;
    if (entry && 'at' in entry) {
      if (entry.generation === ref.generationNumber) {
        object = this.parseAt(entry.at, { objectNumber: ref.objectNumber, generation: entry.generation });
      }
    } else if (entry && ref.generationNumber === 0) {
      const { data, offsets } = this.objectStream(entry.stream);
      const at = offsets.get(ref.objectNumber);
      if (at === undefined) throw new CrossReferenceError(`Object ${ref.objectNumber} is not in its object stream.`);
      object = this.parseObjectAt(at, data);
    }
    this.parsed.set(ref, object);
    return object;
  }

  /** A value with a reference resolved, as pdf-lib's context looks values up. */
  lookup(value: PDFObject | undefined): PDFObject | undefined {
    return value instanceof PDFRef ? this.resolve(value) : value;
  }
}

/** The document as the page tree walk reads it: the catalog, and lookups through the cross-reference. */
export function crossReferencedDocument(objects: CrossReferencedObjects): PageTreeDocument {
  const catalog = objects.lookup(objects.trailer.get(name('Root')));
  if (!(catalog instanceof PDFDict)) throw new CrossReferenceError('The trailer names no catalog.');
  const context = { lookup: (value: PDFObject | undefined) => objects.lookup(value) } as unknown as PDFContext;
  return { context, catalog };
}
