// Loading a document's bytes with pdf-lib on the page, to change them or copy their pages. Every
// such load goes through here: the bytes are first shown to read in time in the parse worker, the
// page tree is walked and, where pdf-lib's own page code could not work on it (a loop, a shared
// node, a tree thousands of levels deep), rebuilt flat over the pages the viewer shows; a failure
// to read becomes the damaged-file sentence.

import { PDFDocument, type ParseSpeeds } from 'pdf-lib';
import { ensurePdfLibReadable } from './parsing/runner';
import { mendForkPageTree, mendPageTree } from './parsing/pageTree';
import { whileParsing } from './readFailure';

export interface ChangeLoadOptions {
  /** Objects pdf-lib parses between two pauses (its default when absent). */
  parseSpeed?: ParseSpeeds | number;
  /** Whether pdf-lib reads a copy of the bytes (the default), so that it never holds the caller's buffer. */
  copy?: boolean;
}

const rebuiltTrees = new WeakSet<object>();

/** True when loading rebuilt the document's page tree (its bytes, saved again, differ in structure). */
export function pageTreeRebuilt(doc: object): boolean {
  return rebuiltTrees.has(doc);
}

/**
 * Loads bytes for changing them: no metadata update, so the document information stays as it was.
 * pdf-lib runs on the page here, so the bytes are first shown to read in time in the parse worker.
 */
export async function loadForChange(bytes: Uint8Array, options: ChangeLoadOptions = {}): Promise<PDFDocument> {
  await ensurePdfLibReadable(bytes);
  return whileParsing(async () => {
    const doc = await PDFDocument.load(options.copy === false ? bytes : bytes.slice(), { updateMetadata: false, parseSpeed: options.parseSpeed });
    if (mendPageTree(doc).rebuilt) rebuiltTrees.add(doc);
    return doc;
  });
}

/** The same load with the encryption-capable fork of pdf-lib (for encrypting the document). */
export async function loadForkForChange(bytes: Uint8Array): Promise<import('@cantoo/pdf-lib').PDFDocument> {
  await ensurePdfLibReadable(bytes);
  const fork = await import('@cantoo/pdf-lib');
  return whileParsing(async () => {
    const doc = await fork.PDFDocument.load(bytes.slice(), { updateMetadata: false });
    await mendForkPageTree(doc);
    return doc;
  });
}
