// The page tree of a document read with pdf-lib, walked without recursion and with a set of the
// nodes already seen, so a tree whose nodes refer back into it (or share a kid) cannot run the
// walk in circles. A damaged tree is rebuilt flat: one root over the pages the walk reached, in
// their order, each page carrying the attributes it inherited from the nodes that are dropped.

import { PDFArray, PDFDict, PDFName, PDFNumber, PDFPageTree, PDFRef, type PDFDocument, type PDFObject } from 'pdf-lib';

const KIDS = PDFName.of('Kids');
const TYPE = PDFName.of('Type');
const PAGES = PDFName.of('Pages');
const PAGE = PDFName.of('Page');
const PARENT = PDFName.of('Parent');
const COUNT = PDFName.of('Count');
/** The attributes a page takes from its ancestors when it has none of its own. */
const INHERITED = ['Resources', 'MediaBox', 'CropBox', 'Rotate'].map((name) => PDFName.of(name));

export interface PageTreeWalk {
  /** The pages in document order, each reached once, with what they inherit. */
  pages: { ref: PDFRef; inherited: Map<PDFName, PDFObject> }[];
  /** The inner nodes the walk went through. */
  nodes: PDFRef[];
  /** False when the walk met a node twice, a kid that is no page or node, or a malformed node. */
  sound: boolean;
}

/** Walks the page tree from the catalog, depth first in kid order, visiting each object once. */
export function walkPageTree(doc: PDFDocument): PageTreeWalk {
  const { context } = doc;
  const walk: PageTreeWalk = { pages: [], nodes: [], sound: true };
  const root = doc.catalog.get(PAGES);
  if (!(root instanceof PDFRef)) return { ...walk, sound: false };
  const seen = new Set<string>();
  const stack: { ref: PDFRef; inherited: Map<PDFName, PDFObject> }[] = [{ ref: root, inherited: new Map() }];
  while (stack.length > 0) {
    const { ref, inherited } = stack.pop()!;
    if (seen.has(ref.tag)) {
      walk.sound = false;
      continue;
    }
    seen.add(ref.tag);
    const node = context.lookup(ref);
    if (!(node instanceof PDFDict)) {
      walk.sound = false;
      continue;
    }
    const type = node.get(TYPE);
    const kids = context.lookup(node.get(KIDS));
    if (type === PAGE || (type === undefined && kids === undefined)) {
      walk.pages.push({ ref, inherited });
      continue;
    }
    if (!(kids instanceof PDFArray) || (type !== undefined && type !== PAGES)) {
      walk.sound = false;
      continue;
    }
    walk.nodes.push(ref);
    const here = new Map(inherited);
    for (const name of INHERITED) {
      const value = node.get(name);
      if (value !== undefined) here.set(name, value);
    }
    const list = kids.asArray();
    for (let i = list.length - 1; i >= 0; i--) {
      const kid = list[i];
      if (kid instanceof PDFRef) stack.push({ ref: kid, inherited: here });
      else walk.sound = false;
    }
  }
  return walk;
}

/**
 * Rebuilds a damaged page tree as one root over the pages it reaches (the old inner nodes are
 * removed); a sound tree is left as it is. Answers the number of pages.
 */
export function mendPageTree(doc: PDFDocument): number {
  const walk = walkPageTree(doc);
  if (walk.sound) return walk.pages.length;
  const { context } = doc;
  const root = PDFPageTree.withContext(context);
  const rootRef = context.register(root);
  const kids = PDFArray.withContext(context);
  for (const { ref, inherited } of walk.pages) {
    const page = context.lookup(ref, PDFDict);
    for (const [name, value] of inherited) if (page.get(name) === undefined) page.set(name, value);
    page.set(PARENT, rootRef);
    kids.push(ref);
  }
  root.set(KIDS, kids);
  root.set(COUNT, PDFNumber.of(walk.pages.length));
  for (const ref of walk.nodes) context.delete(ref);
  doc.catalog.set(PAGES, rootRef);
  return walk.pages.length;
}
