// The in-PDF form of the page's markup: one Stamp annotation per record, carrying the record as JSON
// under `ZarvoAnnotation` (a hexadecimal UTF-16BE text string) and a PNG appearance that any PDF
// reader shows. Every other annotation of a page is foreign: never read, never removed, kept in place.

import { PDFArray, PDFDict, PDFDocument, PDFHexString, PDFName, PDFNumber, PDFRef, PDFStream, type PDFContext, type PDFObject, type PDFPage } from 'pdf-lib';
import { annotationBounds, checkRecord, type AnnotationRecord } from './model';

export const ZARVO_ANNOTATION = PDFName.of('ZarvoAnnotation');
const ANNOTS = PDFName.of('Annots');
const RECT = PDFName.of('Rect');

/** Renders a record's appearance: PNG bytes of the record drawn in a box of its rect's size. */
export type AppearanceRenderer = (record: AnnotationRecord, width: number, height: number) => Promise<Uint8Array>;

/** Stored record texts larger than this are not parsed (no record the page writes comes near it). */
const MAX_STORED_HEX_DIGITS = 4 * 64 * 1024 * 1024;

/** The page's Annots array, when it has one. */
export function annotsOf(page: PDFPage): PDFArray | undefined {
  const annots = page.node.lookup(ANNOTS);
  return annots instanceof PDFArray ? annots : undefined;
}

function dictOf(context: PDFContext, entry: PDFObject): PDFDict | undefined {
  const resolved = entry instanceof PDFRef ? context.lookup(entry) : entry;
  return resolved instanceof PDFDict ? resolved : undefined;
}

/** The hexadecimal `ZarvoAnnotation` string of an annotation entry; anything else makes it foreign. */
function appString(context: PDFContext, entry: PDFObject): PDFHexString | undefined {
  const dict = dictOf(context, entry);
  if (!dict) return undefined;
  const value = dict.lookup(ZARVO_ANNOTATION);
  return value instanceof PDFHexString ? value : undefined;
}

/** Whether an Annots entry is one of the program's own annotations (the JSON is not parsed). */
export function isAppAnnotation(context: PDFContext, entry: PDFObject): boolean {
  return appString(context, entry) !== undefined;
}

/** The parsed JSON of an app annotation, or undefined when it is foreign or its JSON does not parse. */
function parsedJson(context: PDFContext, entry: PDFObject): unknown {
  const hex = appString(context, entry);
  if (!hex || hex.asString().length > MAX_STORED_HEX_DIGITS) return undefined;
  try {
    return JSON.parse(hex.decodeText());
  } catch {
    return undefined;
  }
}

function numbersOf(array: PDFArray | undefined): number[] | null {
  if (!array || array.size() !== 4) return null;
  const out: number[] = [];
  for (let i = 0; i < 4; i++) {
    const n = array.lookup(i);
    if (!(n instanceof PDFNumber) || !Number.isFinite(n.asNumber())) return null;
    out.push(n.asNumber());
  }
  return out;
}

/** The records of one page (1-based), in Annots order. Records that fail the checks, or repeat an id, are skipped. */
export function readRecords(doc: PDFDocument, pageNumber: number): AnnotationRecord[] {
  const page = doc.getPages()[pageNumber - 1];
  const annots = page && annotsOf(page);
  if (!annots) return [];
  const out: AnnotationRecord[] = [];
  const ids = new Set<string>();
  for (let i = 0; i < annots.size(); i++) {
    const entry = annots.get(i);
    const record = checkRecord(parsedJson(doc.context, entry));
    // A second record with an id already read cannot be told apart from the first when edited.
    if (!record || ids.has(record.id)) continue;
    ids.add(record.id);
    if (!record.rotation) {
      // An unturned mark moved by another program is found where its Stamp now is.
      const rect = numbersOf(dictOf(doc.context, entry)?.lookup(RECT) as PDFArray | undefined);
      if (rect) {
        const x1 = Math.min(rect[0], rect[2]);
        const x2 = Math.max(rect[0], rect[2]);
        const y1 = Math.min(rect[1], rect[3]);
        const y2 = Math.max(rect[1], rect[3]);
        if (x1 < x2 && y1 < y2) record.rect = [x1, y1, x2, y2];
      }
    }
    out.push(record);
  }
  return out;
}

/** Whether any page holds an app annotation. */
export function documentHasAppAnnotations(doc: PDFDocument): boolean {
  for (const page of doc.getPages()) {
    const annots = annotsOf(page);
    if (!annots) continue;
    for (let i = 0; i < annots.size(); i++) if (isAppAnnotation(doc.context, annots.get(i))) return true;
  }
  return false;
}

/**
 * Removes app annotations from a page's Annots, last entry first. With ids, only those whose JSON
 * parses and names one of the ids; without, every app annotation. Answers the removed entries.
 */
export function removeAppAnnotations(doc: PDFDocument, page: PDFPage, ids?: ReadonlySet<string>): PDFObject[] {
  const annots = annotsOf(page);
  if (!annots) return [];
  const removed: PDFObject[] = [];
  for (let i = annots.size() - 1; i >= 0; i--) {
    const entry = annots.get(i);
    if (!isAppAnnotation(doc.context, entry)) continue;
    if (ids) {
      const json = parsedJson(doc.context, entry) as { id?: unknown } | undefined;
      if (!json || typeof json !== 'object' || typeof json.id !== 'string' || !ids.has(json.id)) continue;
    }
    annots.remove(i);
    removed.push(entry);
  }
  return removed;
}

/** W and H of the appearance written as plain decimal numbers. */
function plain(n: number): string {
  const text = String(n);
  return /e/i.test(text) ? n.toFixed(6) : text;
}

/**
 * Writes records onto a page (1-based): app annotations whose ids are among `removedIds` or the
 * records' ids are removed first, then each record is appended as a Stamp with its appearance.
 * Answers the removed entries, so that the caller can drop the objects nothing refers to any more.
 */
export async function writePageAnnotations(
  doc: PDFDocument,
  pageNumber: number,
  records: readonly AnnotationRecord[],
  removedIds: readonly string[] = [],
  render: AppearanceRenderer,
): Promise<PDFObject[]> {
  const page = doc.getPages()[pageNumber - 1];
  if (!page) throw new Error(`Page ${pageNumber} does not exist.`);
  const { context } = doc;
  const ids = new Set([...removedIds, ...records.map((r) => r.id)]);
  const removed = removeAppAnnotations(doc, page, ids);
  let annots = annotsOf(page);
  if (!annots) {
    annots = context.obj([]);
    page.node.set(ANNOTS, annots);
  }
  for (const record of records) {
    const bounds = annotationBounds(record);
    const W = Math.max(1, bounds[2] - bounds[0]);
    const H = Math.max(1, bounds[3] - bounds[1]);
    const png = await render(record, record.rect[2] - record.rect[0], record.rect[3] - record.rect[1]);
    const image = await doc.embedPng(png);
    const form = context.flateStream(`q ${plain(W)} 0 0 ${plain(H)} 0 0 cm /Mark Do Q`, {
      Type: 'XObject',
      Subtype: 'Form',
      BBox: [0, 0, W, H],
      Resources: { XObject: { Mark: image.ref } },
    });
    const annotation = context.obj({
      Type: 'Annot',
      Subtype: 'Stamp',
      Rect: bounds,
      F: 4,
      NM: PDFHexString.fromText(record.id),
      Contents: PDFHexString.fromText(record.text || record.kind),
      ZarvoAnnotation: PDFHexString.fromText(JSON.stringify(record)),
      AP: { N: context.register(form) },
    });
    annots.push(context.register(annotation));
  }
  return removed;
}

// ---- objects left behind ----------------------------------------------------------------------
// pdf-lib writes every object it holds, referenced or not. An annotation removed from Annots would
// stay in the file with its appearance and image, and a document edited and saved again and again
// would grow by a full set of images on every save. Removed entries are therefore followed: every
// object under them that nothing reachable from the trailer refers to any more is dropped.

function children(context: PDFContext, object: PDFObject | undefined, push: (o: PDFObject) => void): void {
  if (object instanceof PDFDict) for (const value of object.values()) push(value);
  else if (object instanceof PDFArray) for (const value of object.asArray()) push(value);
  else if (object instanceof PDFStream) push(object.dict);
}

function walk(context: PDFContext, starts: PDFObject[], seen: Set<PDFRef>): void {
  const stack = [...starts];
  while (stack.length > 0) {
    const object = stack.pop()!;
    if (object instanceof PDFRef) {
      if (seen.has(object)) continue;
      seen.add(object);
      const target = context.lookup(object);
      if (target) stack.push(target);
      continue;
    }
    children(context, object, (o) => stack.push(o));
  }
}

/** Drops the objects under removed entries that are no longer reachable from the trailer. */
export function dropDetachedObjects(doc: PDFDocument, removed: readonly PDFObject[]): void {
  if (removed.length === 0) return;
  const { context } = doc;
  const candidates = new Set<PDFRef>();
  walk(context, [...removed], candidates);
  if (candidates.size === 0) return;
  const reachable = new Set<PDFRef>();
  const { Root, Info, Encrypt } = context.trailerInfo;
  walk(context, [Root, Info, Encrypt].filter((o): o is PDFObject => o !== undefined), reachable);
  for (const ref of candidates) if (!reachable.has(ref)) context.delete(ref);
}
