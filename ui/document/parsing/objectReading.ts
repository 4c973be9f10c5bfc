// Reading one object of a PDF file for the page decision: a dictionary keeps only the entries that
// the cross-reference and the page tree walk use (`READ_KEYS`); the values of all other entries are
// passed over unread, however large. pdf-lib's object parser would do, but it builds every value of
// every page (a page's inline resources, its strings) one character at a time and every name through
// a regular expression, which made deciding the pages of a 200-page file cost more than opening it.
// Values are made as pdf-lib's objects, so that the walk reads them as it reads a loaded document.

import { PDFArray, PDFBool, PDFCatalog, PDFDict, PDFHexString, PDFName, PDFNull, PDFNumber, PDFPageLeaf, PDFPageTree, PDFRawStream, PDFRef, PDFString, type PDFContext, type PDFObject } from 'pdf-lib';

/** The entries read; those of the walk, the trailer, cross-reference streams and object streams. */
const READ_KEYS = new Set([
  'Type', 'Kids', 'Count', 'Parent', 'Pages', 'Root', 'Prev', 'XRefStm', 'Encrypt', 'Size', 'W', 'Index',
  'Filter', 'DecodeParms', 'Length', 'N', 'First', 'Predictor', 'Columns', 'Colors', 'BitsPerComponent',
]);

// Deeper nesting, or a longer name, number or keyword, is not followed (the caller then reads the
// file another way).
const DEEPEST = 200;
const LONGEST_TOKEN = 1024;

const SPACE = new Uint8Array(256);
for (const c of [0, 9, 10, 12, 13, 32]) SPACE[c] = 1;
const DELIMITER = new Uint8Array(256);
for (const c of '()<>[]{}/%') DELIMITER[c.charCodeAt(0)] = 1;
const ENDSTREAM = Uint8Array.from('endstream', (c) => c.charCodeAt(0));

export class ObjectReadingError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ObjectReadingError';
  }
}

const names = new Map<string, PDFName>();

/** A name as it reads (#xx stands for the byte xx), decoded as pdf-lib decodes names. */
function decoded(raw: string): string {
  return raw.includes('#') ? raw.replace(/#([\dABCDEF]{2})/g, (_, hex: string) => String.fromCharCode(parseInt(hex, 16))) : raw;
}

/** The name written as `raw` (pdf-lib decodes it), made once per spelling. */
function nameOf(raw: string): PDFName {
  let name = names.get(raw);
  if (!name) {
    name = PDFName.of(raw);
    names.set(raw, name);
  }
  return name;
}

/** A reader of the objects of `bytes`, each made in `context`. */
export class ObjectReader {
  pos = 0;

  constructor(
    private readonly bytes: Uint8Array,
    private readonly context: PDFContext,
    /** Answers the length a stream's indirect /Length names, when it can. */
    private readonly lengthOf: (ref: PDFRef) => number | undefined = () => undefined,
  ) {}

  /** The object at `pos`, with a stream's contents when it is one. */
  objectAt(pos: number): PDFObject {
    this.pos = pos;
    const value = this.value(0);
    if (value instanceof PDFDict && this.keyword('stream')) return this.stream(value);
    return value;
  }

  private fail(what: string): never {
    throw new ObjectReadingError(`${what} at byte ${this.pos}.`);
  }

  /** Passes over white space and comments. */
  skipSpace(): void {
    const { bytes } = this;
    while (this.pos < bytes.length) {
      const c = bytes[this.pos];
      if (SPACE[c]) this.pos++;
      else if (c === 0x25) {
        while (this.pos < bytes.length && bytes[this.pos] !== 10 && bytes[this.pos] !== 13) this.pos++;
      } else break;
    }
  }

  /** Passes over the run of regular characters at `pos`; answers where it started. */
  private passRegular(): number {
    const { bytes } = this;
    const start = this.pos;
    while (this.pos < bytes.length && !SPACE[bytes[this.pos]] && !DELIMITER[bytes[this.pos]]) this.pos++;
    return start;
  }

  /** The bytes from `start` to `end` as text. */
  private text(start: number, end: number): string {
    let text = '';
    for (let i = start; i < end; i++) text += String.fromCharCode(this.bytes[i]);
    return text;
  }

  /** Passes over a run of regular characters; answers where it started. */
  private skipRegular(): number {
    const start = this.passRegular();
    if (this.pos - start > LONGEST_TOKEN) this.fail('A token is too long');
    return start;
  }

  /** The regular characters from `pos` (a name's, a number's or a keyword's). */
  private regular(): string {
    return this.text(this.skipRegular(), this.pos);
  }

  /**
   * The next plain token after white space (a run of regular characters: a number or a keyword),
   * its first 32 characters; '' at a delimiter or the end.
   */
  word(): string {
    this.skipSpace();
    const start = this.passRegular();
    return this.text(start, Math.min(this.pos, start + 32));
  }

  /** The next token as an unsigned integer of up to 15 digits; undefined when it is none. */
  integer(): number | undefined {
    const text = this.word();
    return /^\d{1,15}$/.test(text) ? Number(text) : undefined;
  }

  /** Whether the next token is `word`; it is consumed when it is. */
  keyword(word: string): boolean {
    const start = this.pos;
    if (this.word() === word) return true;
    this.pos = start;
    return false;
  }

  /** After an unsigned integer: the generation when "G R" follows (the integer was an object number); consumed when it does. */
  private refRest(): number | undefined {
    const { bytes } = this;
    const start = this.pos;
    this.skipSpace();
    let generation = 0;
    const digits = this.pos;
    while (this.pos < bytes.length && isDigit(bytes[this.pos]) && this.pos - digits < 10) generation = generation * 10 + bytes[this.pos++] - 0x30;
    if (this.pos > digits && this.endsToken(this.pos)) {
      this.skipSpace();
      if (bytes[this.pos] === 0x52 && this.endsToken(this.pos + 1)) {
        this.pos++;
        return generation;
      }
    }
    this.pos = start;
    return undefined;
  }

  private endsToken(at: number): boolean {
    return at >= this.bytes.length || SPACE[this.bytes[at]] === 1 || DELIMITER[this.bytes[at]] === 1;
  }

  /** The first byte of the next value, after white space; fails past the deepest nesting or at the end. */
  private nextValue(depth: number): number {
    if (depth > DEEPEST) this.fail('Nesting too deep');
    this.skipSpace();
    if (this.pos >= this.bytes.length) this.fail('The file ends');
    return this.bytes[this.pos];
  }

  private value(depth: number): PDFObject {
    const { bytes } = this;
    const c = this.nextValue(depth);
    if (c === 0x2f) {
      this.pos++;
      return nameOf(this.regular());
    }
    if (c === 0x3c && bytes[this.pos + 1] === 0x3c) return this.dict(depth);
    if (c === 0x5b) {
      this.pos++;
      const array = PDFArray.withContext(this.context);
      for (;;) {
        this.skipSpace();
        if (this.pos >= bytes.length) this.fail('An array is not closed');
        if (bytes[this.pos] === 0x5d) break;
        array.push(this.value(depth + 1));
      }
      this.pos++;
      return array;
    }
    if (c === 0x28 || c === 0x3c) {
      this.skip(depth);
      return c === 0x28 ? PDFString.of('') : PDFHexString.of('');
    }
    const word = this.regular();
    if (word === '') this.fail('An object was expected');
    if (isDigit(c) || c === 0x2b || c === 0x2d || c === 0x2e) {
      const number = Number(word);
      if (Number.isNaN(number)) this.fail(`"${word.slice(0, 20)}" is no number`);
      if (isDigit(c) && Number.isInteger(number) && !word.includes('.')) {
        const generation = this.refRest();
        if (generation !== undefined) return PDFRef.of(number, generation);
      }
      return PDFNumber.of(number);
    }
    if (word === 'true' || word === 'false') return word === 'true' ? PDFBool.True : PDFBool.False;
    if (word === 'null') return PDFNull;
    return this.fail(`"${word.slice(0, 20)}" is no object`);
  }

  private dict(depth: number): PDFDict {
    const { bytes } = this;
    this.pos += 2;
    const entries = new Map<PDFName, PDFObject>();
    for (;;) {
      this.skipSpace();
      if (this.pos >= bytes.length) this.fail('A dictionary is not closed');
      if (bytes[this.pos] === 0x3e && bytes[this.pos + 1] === 0x3e) break;
      if (bytes[this.pos] !== 0x2f) this.fail('A name was expected');
      this.pos++;
      const raw = this.regular();
      if (READ_KEYS.has(decoded(raw))) entries.set(nameOf(raw), this.value(depth + 1));
      else this.skip(depth + 1);
    }
    this.pos += 2;
    const type = entries.get(PDFName.of('Type'));
    if (type === PDFName.of('Pages')) return PDFPageTree.fromMapWithContext(entries, this.context);
    if (type === PDFName.of('Page')) return PDFPageLeaf.fromMapWithContext(entries, this.context);
    if (type === PDFName.of('Catalog')) return PDFCatalog.fromMapWithContext(entries, this.context);
    return PDFDict.fromMapWithContext(entries, this.context);
  }

  /** Passes over one value without making it. */
  private skip(depth: number): void {
    const { bytes } = this;
    const c = this.nextValue(depth);
    if (c === 0x28) {
      // A literal string: balanced parentheses, a backslash escapes the next byte.
      let open = 0;
      for (; this.pos < bytes.length; this.pos++) {
        const b = bytes[this.pos];
        if (b === 0x5c) this.pos++;
        else if (b === 0x28) open++;
        else if (b === 0x29 && --open === 0) {
          this.pos++;
          return;
        }
      }
      this.fail('A string is not closed');
    }
    if (c === 0x3c && bytes[this.pos + 1] !== 0x3c) {
      const end = bytes.indexOf(0x3e, this.pos);
      if (end < 0) this.fail('A string is not closed');
      this.pos = end + 1;
      return;
    }
    if (c === 0x3c || c === 0x5b) {
      const dict = c === 0x3c;
      this.pos += dict ? 2 : 1;
      for (;;) {
        this.skipSpace();
        if (this.pos >= bytes.length) this.fail('A dictionary or array is not closed');
        if (dict ? bytes[this.pos] === 0x3e && bytes[this.pos + 1] === 0x3e : bytes[this.pos] === 0x5d) break;
        this.skip(depth + 1);
      }
      this.pos += dict ? 2 : 1;
      return;
    }
    const start = this.pos;
    if (c === 0x2f) this.pos++;
    this.skipRegular();
    if (this.pos === start) this.fail('An object was expected');
    if (isDigit(c)) this.refRest();
  }

  /** The stream after its dictionary, its contents as /Length says or up to "endstream". */
  private stream(dict: PDFDict): PDFRawStream {
    const { bytes } = this;
    // The keyword ends with CR LF or LF.
    if (bytes[this.pos] === 0x0d) this.pos++;
    if (bytes[this.pos] === 0x0a) this.pos++;
    const start = this.pos;
    const written = dict.get(PDFName.of('Length'));
    const length = written instanceof PDFNumber ? written.asNumber() : written instanceof PDFRef ? this.lengthOf(written) : undefined;
    let end = -1;
    if (length !== undefined && Number.isInteger(length) && length >= 0 && start + length <= bytes.length) {
      this.pos = start + length;
      if (this.keyword('endstream')) end = start + length;
    }
    if (end < 0) {
      const at = indexOf(bytes, ENDSTREAM, start);
      if (at < 0) this.fail('A stream is not closed');
      end = at;
      while (end > start && (bytes[end - 1] === 0x0a || bytes[end - 1] === 0x0d)) end--;
      this.pos = at + ENDSTREAM.length;
    }
    return PDFRawStream.of(dict, bytes.subarray(start, end));
  }
}

function isDigit(c: number): boolean {
  return c >= 0x30 && c <= 0x39;
}

function indexOf(bytes: Uint8Array, needle: Uint8Array, from: number): number {
  let at = bytes.indexOf(needle[0], from);
  while (at >= 0 && at + needle.length <= bytes.length) {
    let j = 1;
    while (j < needle.length && bytes[at + j] === needle[j]) j++;
    if (j === needle.length) return at;
    at = bytes.indexOf(needle[0], at + 1);
  }
  return -1;
}
