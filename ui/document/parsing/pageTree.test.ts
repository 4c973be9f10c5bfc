import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber, PDFPageTree, PDFRef, type PDFObject } from 'pdf-lib';
import { viewerPages } from '../../tests/unit/viewerReading';
import { DAMAGED_PDF } from '../readFailure';
import { DEEPEST_SOUND_LEVEL, mendPageTree, walkPageTree } from './pageTree';
import { CrossReferencedObjects, crossReferencedDocument } from './crossReference';
import { pages, read, recover } from './tasks';

/**
 * A document whose page tree is described by `shape`: the root's kids, where a number n is the page
 * of width n (height 100), a list is an inner node with those kids, 'root' is the root itself and
 * 'self' the node that lists it. An inner node given as { box, kids } passes its MediaBox down;
 * { named, kids } is a node that { same } lists again; { again } lists the page of that width again;
 * { untyped } is a page without /Type; { ownParent } a page whose Parent is itself. Each node's
 * Count is the number of pages pdf.js reaches below it.
 */
type Kid =
  | number
  | 'root'
  | 'self'
  | Kid[]
  | { box: number; kids: Kid[] }
  | { named: string; kids: Kid[] }
  | { same: string }
  | { again: number }
  | { untyped: number }
  | { ownParent: number };

async function treeDocument(shape: Kid[], rootCount?: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create({ updateMetadata: false });
  const { context } = doc;
  const rootRef = doc.catalog.get(PDFName.of('Pages')) as PDFRef;
  const pages = new Map<number, PDFRef>();
  const named = new Map<string, { ref: PDFRef; count: number }>();
  const page = (width: number, parent: PDFRef, typed = true) => {
    const ref = context.register(context.obj({ ...(typed ? { Type: 'Page' } : {}), Parent: parent, MediaBox: [0, 0, width, 100] }));
    pages.set(width, ref);
    return ref;
  };
  // Fills a node and answers how many pages it holds.
  const fill = (nodeRef: PDFRef, kids: Kid[]): number => {
    const node = context.lookup(nodeRef, PDFDict);
    const list = PDFArray.withContext(context);
    let count = 0;
    for (const kid of kids) {
      if (kid === 'root') list.push(rootRef);
      else if (kid === 'self') list.push(nodeRef);
      else if (typeof kid === 'number') {
        list.push(page(kid, nodeRef));
        count++;
      } else if (!Array.isArray(kid) && 'again' in kid) {
        list.push(pages.get(kid.again)!);
        count++;
      } else if (!Array.isArray(kid) && 'untyped' in kid) {
        list.push(page(kid.untyped, nodeRef, false));
        count++;
      } else if (!Array.isArray(kid) && 'ownParent' in kid) {
        const ref = page(kid.ownParent, nodeRef);
        context.lookup(ref, PDFDict).set(PDFName.of('Parent'), ref);
        list.push(ref);
        count++;
      } else if (!Array.isArray(kid) && 'same' in kid) {
        const earlier = named.get(kid.same)!;
        list.push(earlier.ref);
        count += earlier.count;
      } else {
        const inner = PDFPageTree.withContext(context, nodeRef);
        const innerRef = context.register(inner);
        const innerKids = Array.isArray(kid) ? kid : kid.kids;
        if (!Array.isArray(kid) && 'box' in kid) inner.set(PDFName.of('MediaBox'), context.obj([0, 0, kid.box, 100]));
        const below = fill(innerRef, innerKids);
        if (!Array.isArray(kid) && 'named' in kid) named.set(kid.named, { ref: innerRef, count: below });
        list.push(innerRef);
        count += below;
      }
    }
    node.set(PDFName.of('Kids'), list);
    node.set(PDFName.of('Count'), PDFNumber.of(count));
    return count;
  };
  fill(rootRef, shape);
  if (rootCount !== undefined) context.lookup(rootRef, PDFDict).set(PDFName.of('Count'), PDFNumber.of(rootCount));
  return doc.save({ addDefaultPage: false, useObjectStreams: false });
}

/**
 * A chain of `depth` nodes under the root, each listing the next one twice, with the page of width
 * 10 at its end and every Count 1: 2^depth paths to one page.
 */
async function diamondDocument(depth: number): Promise<PDFDocument> {
  const doc = await PDFDocument.create({ updateMetadata: false });
  const { context } = doc;
  const rootRef = doc.catalog.get(PDFName.of('Pages')) as PDFRef;
  let below = context.register(context.obj({ Type: 'Page', MediaBox: [0, 0, 10, 100] }));
  for (let level = 0; level < depth; level++) {
    const node = PDFPageTree.withContext(context);
    node.set(PDFName.of('Kids'), context.obj([below, below]));
    node.set(PDFName.of('Count'), PDFNumber.of(1));
    below = context.register(node);
  }
  const root = context.lookup(rootRef, PDFDict);
  root.set(PDFName.of('Kids'), context.obj([below]));
  root.set(PDFName.of('Count'), PDFNumber.of(1));
  return doc;
}

/** A chain of `depth` nodes under the root, with the page of width 10 beside it and 20 at its end. */
async function chainDocument(depth: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create({ updateMetadata: false });
  const { context } = doc;
  const rootRef = doc.catalog.get(PDFName.of('Pages')) as PDFRef;
  const first = context.register(context.obj({ Type: 'Page', Parent: rootRef, MediaBox: [0, 0, 10, 100] }));
  let parent = rootRef;
  const chain: PDFRef[] = [];
  for (let i = 0; i < depth; i++) {
    const ref = context.register(PDFPageTree.withContext(context, parent));
    chain.push(ref);
    parent = ref;
  }
  const last = context.register(context.obj({ Type: 'Page', Parent: parent, MediaBox: [0, 0, 20, 100] }));
  chain.forEach((ref, i) => {
    const node = context.lookup(ref, PDFDict);
    node.set(PDFName.of('Kids'), context.obj([chain[i + 1] ?? last]));
    node.set(PDFName.of('Count'), PDFNumber.of(1));
  });
  const root = context.lookup(rootRef, PDFDict);
  root.set(PDFName.of('Kids'), context.obj([first, chain[0] ?? last]));
  root.set(PDFName.of('Count'), PDFNumber.of(2));
  return doc.save({ addDefaultPage: false, useObjectStreams: false });
}

/** The page widths of a document as pdf-lib reads it. */
async function widths(bytes: Uint8Array): Promise<number[]> {
  const doc = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
  return doc.getPages().map((p) => p.getMediaBox().width);
}

/** qpdf's structural check of the bytes: it walks the page tree too. */
function qpdfCheck(bytes: Uint8Array): string {
  const dir = mkdtempSync(join(tmpdir(), 'zarvo-page-tree-test-'));
  try {
    writeFileSync(join(dir, 'in.pdf'), bytes);
    return execFileSync('qpdf', ['--check', join(dir, 'in.pdf')], { encoding: 'utf8' });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('page tree walk and repair', () => {
  // [case, shape, the root's Count when it lies, the pages decided (widths), the tree is sound for pdf-lib's
  // page code, the tree is damaged (readers may disagree on it), pdf.js shows the pages from the file as it is]
  it.each<[string, Kid[], number | undefined, number[], boolean, boolean, boolean]>([
    ['a node that lists the root (as Pages-tree-refs.pdf)', [10, [20, 'root']], undefined, [10, 20], false, true, false],
    ['a node that lists itself', [10, [20, 'self', 30]], undefined, [10, 20, 30], false, true, false],
    ['the root listed in the root', [10, 'root', 20], undefined, [10, 20], false, true, false],
    ['a loop deep down', [[[[10, 'root']]], 20], undefined, [10, 20], false, true, false],
    ['an inherited MediaBox above a loop', [{ box: 77, kids: [[{ box: 55, kids: ['root'] }], 'root'] }, 30], undefined, [30], false, true, false],
    ['a page listed twice', [10, 20, { again: 10 }], undefined, [10, 20], false, true, false],
    ['a page reached along a second path', [10, [20], { again: 20 }, 30], undefined, [10, 20, 30], false, true, false],
    ['a node listed twice', [{ named: 'A', kids: [10, 20] }, { same: 'A' }, 30], undefined, [10, 20, 30], false, true, false],
    ['a node listed twice with a Count of its pages once', [{ named: 'A', kids: [10, 20] }, { same: 'A' }], 2, [10, 20], false, true, true],
    ['a Count that lies high', [10, 20, 30], 5, [10, 20, 30], false, true, true],
    ['a Count that lies low', [10, 20, 30], 1, [10, 20, 30], false, true, false],
    ['a page without /Type', [10, { untyped: 20 }], undefined, [10, 20], false, false, true],
    ['a page that is its own Parent', [10, { ownParent: 20 }], undefined, [10, 20], false, false, true],
    ['a sound nested tree', [10, [20, [30]], 40], undefined, [10, 20, 30, 40], true, false, true],
  ])('%s', async (_, shape, rootCount, expected, sound, damaged, viewerReadsFile) => {
    const bytes = await treeDocument(shape, rootCount);
    const doc = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
    const walk = walkPageTree(doc);
    expect(walk.sound).toBe(sound);
    expect(walk.damaged).toBe(damaged);
    expect(walk.pages.length).toBe(expected.length);
    // Read through the cross-reference, as a file is while it opens, the walk decides the same pages.
    const refs = walk.pages.map(({ ref }) => (ref ? [ref.objectNumber, ref.generationNumber] : null));
    expect(await pages(bytes.slice())).toEqual({ pageCount: expected.length, pageRefs: refs, damaged });
    if (viewerReadsFile) expect(await viewerPages(bytes, { width: true })).toEqual(expected.map(String));

    // The repair task answers a copy whose tree is flat and sound, with the decided pages, each
    // page object once, which pdf.js shows as they are.
    const repaired = await recover(bytes.slice());
    expect(await widths(repaired)).toEqual(expected);
    expect(await viewerPages(repaired, { width: true })).toEqual(expected.map(String));
    const again = await PDFDocument.load(repaired.slice(), { updateMetadata: false });
    const rewalk = walkPageTree(again);
    expect(rewalk.sound).toBe(true);
    expect(new Set(rewalk.pages.map((p) => p.ref!.tag)).size).toBe(expected.length);
    expect(qpdfCheck(repaired)).toContain('No syntax or stream encoding errors found');
    // Reading the marks walks the damaged tree too.
    expect((await read(bytes.slice())).pageCount).toBe(expected.length);
  });

  it('pages below dropped nodes keep what they inherited', async () => {
    // Page widths come from the nodes: [10] under a node with box 44 that also lists the root.
    const doc = await PDFDocument.create({ updateMetadata: false });
    const { context } = doc;
    const rootRef = doc.catalog.get(PDFName.of('Pages')) as PDFRef;
    const inner = PDFPageTree.withContext(context, rootRef);
    const innerRef = context.register(inner);
    inner.set(PDFName.of('MediaBox'), context.obj([0, 0, 44, 100]));
    inner.set(PDFName.of('Rotate'), PDFNumber.of(90));
    const page = context.register(context.obj({ Type: 'Page', Parent: innerRef }));
    inner.set(PDFName.of('Kids'), context.obj([page, rootRef]));
    context.lookup(rootRef, PDFDict).set(PDFName.of('Kids'), context.obj([innerRef]));
    const bytes = await doc.save({ addDefaultPage: false, useObjectStreams: false });

    const repaired = await PDFDocument.load(await recover(bytes), { updateMetadata: false });
    const [only, ...rest] = repaired.getPages();
    expect(rest).toEqual([]);
    expect(only.getMediaBox().width).toBe(44);
    expect(only.getRotation().angle).toBe(90);
  });

  it('a page reached again keeps its one object and nothing is copied', async () => {
    const bytes = await treeDocument([{ named: 'A', kids: [10] }, { same: 'A' }, 20]);
    const doc = await PDFDocument.load(bytes, { updateMetadata: false });
    const before = walkPageTree(doc).pages.map((p) => p.ref!.tag);
    const objects = doc.context.enumerateIndirectObjects().length;
    expect(mendPageTree(doc)).toEqual({ pageCount: 2, rebuilt: true, damaged: true });
    expect(doc.getPages().map((p) => p.ref.tag)).toEqual(before);
    // One new root in place of the old root and the node listed twice; no page object added.
    expect(doc.context.enumerateIndirectObjects().length).toBe(objects - 1);
  });

  it.each<[string, (context: PDFDocument['context'], page: PDFRef) => PDFObject]>([
    ['a bare reference to a page', (_, page) => page],
    ['a dictionary', (context, page) => context.obj({ Page: page })],
    ['a number', (context) => context.obj(3)],
  ])('a root whose Kids is %s holds no page, and the repair refuses the file', async (_, kids) => {
    const doc = await PDFDocument.create({ updateMetadata: false });
    const { context } = doc;
    const rootRef = doc.catalog.get(PDFName.of('Pages')) as PDFRef;
    const page = context.register(context.obj({ Type: 'Page', Parent: rootRef, MediaBox: [0, 0, 10, 100] }));
    context.lookup(rootRef, PDFDict).set(PDFName.of('Kids'), kids(context, page));
    context.lookup(rootRef, PDFDict).set(PDFName.of('Count'), PDFNumber.of(1));
    const bytes = await doc.save({ addDefaultPage: false, useObjectStreams: false });
    const again = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
    const walk = walkPageTree(again);
    expect(walk.pages).toEqual([]);
    expect(walk.sound).toBe(false);
    await expect(recover(bytes.slice())).rejects.toThrow(DAMAGED_PDF);
  });

  it(`a tree ${DEEPEST_SOUND_LEVEL} levels deep is kept; one 20,000 levels deep is read without recursion and rebuilt flat`, async () => {
    const shallow = await PDFDocument.load(await chainDocument(DEEPEST_SOUND_LEVEL - 1), { updateMetadata: false });
    expect(mendPageTree(shallow)).toEqual({ pageCount: 2, rebuilt: false, damaged: false });

    const bytes = await chainDocument(20_000);
    // pdf-lib's own page code climbs the tree recursively and overflows on the file as it is.
    const plain = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
    expect(() => plain.getPages()).toThrow(RangeError);
    expect(await viewerPages(bytes, { width: true })).toEqual(['10', '20']);

    const doc = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
    // Too deep for pdf-lib's page code, yet not damaged: every reader finds the same two pages.
    expect(mendPageTree(doc)).toEqual({ pageCount: 2, rebuilt: true, damaged: false });
    expect(doc.getPages().map((p) => p.getMediaBox().width)).toEqual([10, 20]);
    const repaired = await recover(bytes.slice());
    expect(await widths(repaired)).toEqual([10, 20]);
    expect(repaired.length).toBeLessThan(bytes.length / 100);
    expect((await read(bytes.slice())).pageCount).toBe(2);
    // Four full readings of a 20,000-level file: seconds alone, many times that on a loaded machine.
  }, 120_000);

  it.each([10, 18, 40])('a chain of %i nodes each listing the next twice holds one page, read in as many lookups as it has objects', async (depth) => {
    const doc = await diamondDocument(depth);
    const objects = doc.context.enumerateIndirectObjects().length;
    const walk = walkPageTree(doc);
    expect(walk.pages.map((p) => p.dict.get(PDFName.of('MediaBox'))?.toString())).toEqual(['[ 0 0 10 100 ]']);
    // Each node is looked up once per listing (twice), its Type, Kids and Count once: a handful of
    // lookups per object, never one per path.
    expect(walk.lookups).toBeLessThanOrEqual(6 * objects);
    // Read through the cross-reference, each object of the file is parsed at most once.
    const crossReferenced = new CrossReferencedObjects(await doc.save({ addDefaultPage: false, useObjectStreams: false }));
    expect(walkPageTree(crossReferencedDocument(crossReferenced)).pages.length).toBe(1);
    expect(crossReferenced.parsedCount).toBeLessThanOrEqual(objects + 1);
    expect(mendPageTree(doc)).toEqual({ pageCount: 1, rebuilt: true, damaged: true });
    expect(doc.getPageCount()).toBe(1);
  });
});
