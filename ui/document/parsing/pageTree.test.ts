import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber, PDFPageTree, PDFRef } from 'pdf-lib';
import { walkPageTree } from './pageTree';
import { read, recover } from './tasks';

/**
 * A document whose page tree is described by `shape`: the root's kids, where a number n is the page
 * of width n (height 100), a list is an inner node with those kids, 'root' is the root itself and
 * 'self' the node that lists it. An inner node given as { box, kids } passes its MediaBox down.
 */
type Kid = number | 'root' | 'self' | Kid[] | { box: number; kids: Kid[] } | { again: number };

async function treeDocument(shape: Kid[]): Promise<Uint8Array> {
  const doc = await PDFDocument.create({ updateMetadata: false });
  const { context } = doc;
  const rootRef = doc.catalog.get(PDFName.of('Pages')) as PDFRef;
  const pages = new Map<number, PDFRef>();
  const fill = (nodeRef: PDFRef, kids: Kid[]) => {
    const node = context.lookup(nodeRef, PDFDict);
    const list = PDFArray.withContext(context);
    for (const kid of kids) {
      if (kid === 'root') list.push(rootRef);
      else if (kid === 'self') list.push(nodeRef);
      else if (typeof kid === 'number') {
        const page = context.obj({ Type: 'Page', Parent: nodeRef, MediaBox: [0, 0, kid, 100] });
        const ref = context.register(page);
        pages.set(kid, ref);
        list.push(ref);
      } else if ('again' in kid) {
        list.push(pages.get(kid.again)!);
      } else {
        const inner = PDFPageTree.withContext(context, nodeRef);
        const innerRef = context.register(inner);
        if (Array.isArray(kid)) fill(innerRef, kid);
        else {
          inner.set(PDFName.of('MediaBox'), context.obj([0, 0, kid.box, 100]));
          fill(innerRef, kid.kids);
        }
        list.push(innerRef);
      }
    }
    node.set(PDFName.of('Kids'), list);
    node.set(PDFName.of('Count'), PDFNumber.of(kids.length));
  };
  fill(rootRef, shape);
  return doc.save({ addDefaultPage: false, useObjectStreams: false });
}

/** The page widths of a document as pdf-lib reads it. */
async function widths(bytes: Uint8Array): Promise<number[]> {
  const doc = await PDFDocument.load(bytes, { updateMetadata: false });
  return doc.getPages().map((page) => page.getMediaBox().width);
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
  it.each<[string, Kid[], number[], boolean]>([
    ['a node that lists the root (as Pages-tree-refs.pdf)', [10, [20, 'root']], [10, 20], false],
    ['a node that lists itself', [10, [20, 'self', 30]], [10, 20, 30], false],
    ['the root listed in the root', [10, 'root', 20], [10, 20], false],
    ['a page listed twice', [10, 20, { again: 10 }], [10, 20], false],
    ['a loop deep down', [[[[10, 'root']]], 20], [10, 20], false],
    ['an inherited MediaBox above a loop', [{ box: 77, kids: [[{ box: 55, kids: ['root'] }], 'root'] }, 30], [30], false],
    ['a sound nested tree', [10, [20, [30]], 40], [10, 20, 30, 40], true],
  ])('%s', async (_, shape, expected, sound) => {
    const bytes = await treeDocument(shape);
    const doc = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
    const walk = walkPageTree(doc);
    expect(walk.sound).toBe(sound);
    expect(walk.pages.length).toBe(expected.length);

    // The repair task answers a copy whose tree is flat and sound, with the pages the walk reached.
    const repaired = await recover(bytes.slice());
    expect(await widths(repaired)).toEqual(expected);
    const again = await PDFDocument.load(repaired.slice(), { updateMetadata: false });
    expect(walkPageTree(again).sound).toBe(true);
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
});
