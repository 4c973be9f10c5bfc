// The pdf-lib work on outside files, as plain functions from bytes to bytes or data, so that it can
// run in the parse worker (where it can be stopped) or, where no worker exists, in place.

import { PDFDocument } from 'pdf-lib';
import { documentHasAppAnnotations, dropDetachedObjects, readRecords, removeAppAnnotations } from '../records/pdfFormat';
import type { AnnotationRecord } from '../records/model';
import { mendForkPageTree, mendPageTree, walkPageTree } from './pageTree';
import { CrossReferenceError, CrossReferencedObjects, crossReferencedDocument } from './crossReference';
import { DamagedPdfError, whileParsing } from '../readFailure';
import type { DocumentReading, PageDecision, ParseTasks } from './taskTypes';

export type { DocumentReading, ParseTaskName } from './taskTypes';

/**
 * Re-saves a document, tolerating invalid objects, without object streams (repair of damaged
 * files); a damaged page tree (it loops, lists a node twice, lies in its counts, nests thousands of
 * levels deep) is rebuilt flat over the pages the walk decides. A file in which no page can be found
 * is refused as damaged: no blank page is made up in its place.
 */
export async function recover(bytes: Uint8Array): Promise<Uint8Array> {
  const doc = await whileParsing(async () => {
    const loaded = await PDFDocument.load(bytes, { ignoreEncryption: false, throwOnInvalidObject: false, updateMetadata: false });
    if (mendPageTree(loaded).pageCount === 0) throw new DamagedPdfError();
    return loaded;
  });
  return doc.save({ useObjectStreams: false, addDefaultPage: false });
}

/**
 * The document decrypted with its open password (empty for a file with only an owner password).
 * What nothing reaches from the trailer is left out: the file's old cross-reference streams, kept
 * as unread objects, still name the encryption dictionary, and a file that carried them would read
 * as encrypted again to the encryption-capable pdf-lib, which could then not protect it anew.
 */
export async function decrypt(bytes: Uint8Array, password: string): Promise<Uint8Array> {
  const secure = await import('@cantoo/pdf-lib');
  const doc = await whileParsing(async () => {
    const loaded = await secure.PDFDocument.load(bytes, { password, updateMetadata: false });
    await mendForkPageTree(loaded);
    return loaded;
  });
  const { context } = doc;
  const reached = new Set<string>();
  const pending: unknown[] = [context.trailerInfo.Root, context.trailerInfo.Info];
  while (pending.length > 0) {
    const value = pending.pop();
    if (value instanceof secure.PDFRef) {
      if (reached.has(value.tag)) continue;
      reached.add(value.tag);
      pending.push(context.lookup(value));
    } else if (value instanceof secure.PDFDict) {
      pending.push(...value.values());
    } else if (value instanceof secure.PDFArray) {
      pending.push(...value.asArray());
    } else if (value instanceof secure.PDFStream) {
      pending.push(value.dict);
    }
  }
  for (const [ref] of context.enumerateIndirectObjects()) if (!reached.has(ref.tag)) context.delete(ref);
  return doc.save();
}

/**
 * Reads every page's marks; also proves that pdf-lib reads the file and walks its page tree (a
 * damaged tree is read as the pages it reaches).
 */
export async function read(bytes: Uint8Array): Promise<DocumentReading> {
  const { doc, rebuilt, damaged } = await whileParsing(async () => {
    const loaded = await PDFDocument.load(bytes, { updateMetadata: false, ignoreEncryption: true });
    return { doc: loaded, ...mendPageTree(loaded) };
  });
  const pages = doc.getPages();
  const pageCount = pages.length;
  const pageRefs = pages.map(({ ref }) => [ref.objectNumber, ref.generationNumber] as [number, number]);
  const marks: Record<number, AnnotationRecord[]> = {};
  for (let n = 1; n <= pageCount; n++) {
    const records = readRecords(doc, n);
    if (records.length > 0) marks[n] = records;
  }
  return { pageCount, pageRefs, hasMarks: documentHasAppAnnotations(doc), marks, treeRebuilt: rebuilt, treeDamaged: damaged };
}

/**
 * The pages as the walk decides them, reading the page tree's objects through the cross-reference
 * (a few objects, not the whole file); null when the cross-reference cannot be followed, and
 * 'encrypted' for an encrypted file: its decryption walks the tree and rebuilds a damaged one.
 */
export async function pages(bytes: Uint8Array): Promise<PageDecision | 'encrypted' | null> {
  let walk;
  try {
    const objects = new CrossReferencedObjects(bytes);
    if (objects.encrypted) return 'encrypted';
    walk = walkPageTree(crossReferencedDocument(objects));
  } catch (error) {
    if (error instanceof CrossReferenceError) return null;
    throw error;
  }
  const pageRefs = walk.pages.map(({ ref }) => (ref ? ([ref.objectNumber, ref.generationNumber] as [number, number]) : null));
  return { pageCount: pageRefs.length, pageRefs, damaged: walk.damaged };
}

/** The bytes without any mark of the program; the same bytes when there is none. */
export async function strip(bytes: Uint8Array): Promise<Uint8Array> {
  const doc = await whileParsing(async () => {
    const loaded = await PDFDocument.load(bytes, { updateMetadata: false, ignoreEncryption: true });
    mendPageTree(loaded);
    return loaded;
  });
  const removed = doc.getPages().flatMap((page) => removeAppAnnotations(doc, page));
  if (removed.length === 0) return bytes;
  dropDetachedObjects(doc, removed);
  return doc.save();
}

export const PARSE_TASKS: ParseTasks = { recover, decrypt, read, pages, strip };
