// The page tree of a document read with pdf-lib (or its encryption-capable fork), walked without
// recursion so that neither a loop nor a tree thousands of levels deep can exhaust the stack.
//
// The walk decides the pages once: leaves in kid order, depth first, each object read once. A node
// or page reached again (along a loop, or along a second path to it) stands where it was first
// reached and is dropped where it is reached again, and a Kids array that several nodes share is
// read once; so the work grows with the number of objects, never with the number of paths through
// them (a chain of nodes that each list the next one twice holds one page, not 2^depth). Where
// pdf-lib's own page code could not work on the tree (it recurses once per level and trusts every
// Parent, Count and Type), the tree is rebuilt flat: one root over the decided pages, in their
// order, each page carrying what it inherited from the nodes that are dropped.

import * as pdfLib from 'pdf-lib';
import type { PDFContext, PDFName, PDFObject, PDFRef } from 'pdf-lib';

/**
 * The object classes of the pdf-lib build a document was loaded with. pdf-lib and its fork share the
 * API but not their classes, so a walk over a fork's document takes the fork's.
 */
export type PdfLibKit = Pick<typeof pdfLib, 'PDFArray' | 'PDFDict' | 'PDFName' | 'PDFNumber' | 'PDFPageLeaf' | 'PDFPageTree' | 'PDFRef'>;

/** What the walk needs of a loaded document. */
export interface PageTreeDocument {
  context: PDFContext;
  catalog: { get(name: PDFName): PDFObject | undefined; set(name: PDFName, value: PDFObject): void };
}

/**
 * Deeper than this pdf-lib's recursive page code is not trusted with the tree (a few frames per
 * level); real files stay within a handful of levels.
 */
export const DEEPEST_SOUND_LEVEL = 64;

export interface WalkedPage {
  /** The page object as the tree refers to it (undefined for a page written inline). */
  ref?: PDFRef;
  /** The page dictionary. */
  dict: pdfLib.PDFDict;
  /** The inheritable attributes it takes from the nodes on its path. */
  inherited: Map<PDFName, PDFObject>;
  /** The page is the root itself (a catalog whose Pages is a page). */
  isRoot: boolean;
}

export interface PageTreeWalk {
  /** The pages in document order, each once. */
  pages: WalkedPage[];
  /** The inner nodes the walk went through, each once. */
  nodes: PDFRef[];
  /** Objects the walk looked up (nodes, pages, Kids arrays, types and counts), for its cost. */
  lookups: number;
  /** False when pdf-lib's own page code could not be trusted with the tree as it is. */
  sound: boolean;
  /**
   * The tree itself is damaged: it loops, lists a node or page twice, has Kids that is no array or
   * a kid that is no dictionary, or a Count that is not the number of pages below it, so that
   * readers may disagree on its pages. (A tree that is only too deep for pdf-lib's page code, or
   * whose Parent or Type entries are wrong, is not: every reader finds the same pages in it.)
   */
  damaged: boolean;
}

interface Names {
  Kids: PDFName;
  Type: PDFName;
  Pages: PDFName;
  Page: PDFName;
  Parent: PDFName;
  Count: PDFName;
  inherited: PDFName[];
}

function namesOf(kit: PdfLibKit): Names {
  const name = (text: string) => kit.PDFName.of(text);
  return {
    Kids: name('Kids'),
    Type: name('Type'),
    Pages: name('Pages'),
    Page: name('Page'),
    Parent: name('Parent'),
    Count: name('Count'),
    inherited: ['Resources', 'MediaBox', 'CropBox', 'Rotate'].map(name),
  };
}

interface Step {
  kid: PDFObject;
  parent: PDFRef | undefined;
  parentIndex: number;
  inherited: Map<PDFName, PDFObject>;
  depth: number;
}

/** Walks the page tree from the catalog, reading each object once. */
export function walkPageTree(doc: PageTreeDocument, kit: PdfLibKit = pdfLib): PageTreeWalk {
  const { context } = doc;
  const n = namesOf(kit);
  const walk: PageTreeWalk = { pages: [], nodes: [], sound: true, damaged: false, lookups: 0 };
  const lookup = (value: PDFObject | undefined) => {
    walk.lookups++;
    return context.lookup(value);
  };
  const rootKid = doc.catalog.get(n.Pages);
  if (!(rootKid instanceof kit.PDFRef)) walk.sound = false;
  if (rootKid === undefined) return walk;

  // Inner nodes in the order reached: their Count as written, the leaves found below them, and
  // their parent's place in this list, for the count check at the end.
  const counted: { written: number | undefined; leaves: number; parent: number }[] = [];
  // Every dictionary and Kids array reached so far, by identity (a reference and the object it
  // names are the same object here).
  const reached = new Set<PDFObject>();
  const steps: Step[] = [{ kid: rootKid, parent: undefined, parentIndex: -1, inherited: new Map(), depth: 0 }];

  while (steps.length > 0) {
    const { kid, parent, parentIndex, inherited, depth } = steps.pop()!;
    const ref = kid instanceof kit.PDFRef ? kid : undefined;
    if (!ref) walk.sound = false;
    const node = ref ? lookup(ref) : kid;
    if (!(node instanceof kit.PDFDict)) {
      walk.sound = false;
      walk.damaged = true;
      continue;
    }
    if (reached.has(node)) {
      // Reached before, along a loop or another path: it stands where it was first reached.
      walk.sound = false;
      walk.damaged = true;
      continue;
    }
    reached.add(node);
    // pdf-lib climbs the Parent entries (recursively) to find inherited attributes and to count.
    if (depth > 0 ? node.get(n.Parent) !== parent : node.has(n.Parent)) walk.sound = false;
    const type = lookup(node.get(n.Type));
    if (type === n.Page || !node.has(n.Kids)) {
      if (!(node instanceof kit.PDFPageLeaf) || depth === 0) walk.sound = false;
      walk.pages.push({ ref, dict: node, inherited, isRoot: depth === 0 });
      if (parentIndex >= 0) counted[parentIndex].leaves++;
      continue;
    }
    const kids = lookup(node.get(n.Kids));
    if (!(kids instanceof kit.PDFArray)) {
      walk.sound = false;
      walk.damaged = true;
      continue;
    }
    if (!(node instanceof kit.PDFPageTree) || depth > DEEPEST_SOUND_LEVEL) walk.sound = false;
    if (ref) walk.nodes.push(ref);
    const written = lookup(node.get(n.Count));
    const index = counted.length;
    counted.push({ written: written instanceof kit.PDFNumber ? written.asNumber() : undefined, leaves: 0, parent: parentIndex });
    if (reached.has(kids)) {
      // A Kids array another node lists too: its kids were all reached through that node.
      walk.sound = false;
      walk.damaged = true;
      continue;
    }
    reached.add(kids);
    let here = inherited;
    for (const name of n.inherited) {
      const value = node.get(name);
      if (value === undefined) continue;
      if (here === inherited) here = new Map(inherited);
      here.set(name, value);
    }
    const list = kids.asArray();
    for (let i = list.length - 1; i >= 0; i--) {
      steps.push({ kid: list[i], parent: ref, parentIndex: index, inherited: here, depth: depth + 1 });
    }
  }

  // pdf-lib finds a page by the Count of each node: every Count must match the leaves below it.
  // Nodes come after their parents in `counted`, so a backward pass adds each into its parent.
  for (let i = counted.length - 1; i >= 0; i--) {
    const { written, leaves, parent } = counted[i];
    if (written !== leaves) {
      walk.sound = false;
      walk.damaged = true;
    }
    if (parent >= 0) counted[parent].leaves += leaves;
  }
  return walk;
}

/** What mending did: the number of pages, whether the tree was rebuilt, and whether it was damaged. */
export interface MendedTree {
  pageCount: number;
  rebuilt: boolean;
  damaged: boolean;
}

/**
 * Rebuilds a page tree that pdf-lib's page code could not work on as one root over the pages the
 * walk decided (the old inner nodes are removed); a sound tree is left as it is.
 */
export function mendPageTree(doc: PageTreeDocument, kit: PdfLibKit = pdfLib): MendedTree {
  const walk = walkPageTree(doc, kit);
  if (walk.sound) return { pageCount: walk.pages.length, rebuilt: false, damaged: false };
  const { context } = doc;
  const n = namesOf(kit);
  const root = kit.PDFPageTree.withContext(context);
  const rootRef = context.register(root);

  // Every page's entries are settled before any page changes, so that what a page inherits comes
  // from the nodes as the file has them.
  const placed = walk.pages.map(({ ref, dict, inherited, isRoot }) => {
    const own = new Map(dict.entries());
    for (const [name, value] of inherited) if (!own.has(name)) own.set(name, value);
    own.set(n.Type, n.Page);
    own.set(n.Parent, rootRef);
    // A page that pdf-lib's page code would not take as one (no page class, written inline, or the
    // old root itself) is put in a new page object; its entries, and so its contents and resources,
    // are the same objects.
    const keep = ref !== undefined && !isRoot && dict instanceof kit.PDFPageLeaf;
    return { ref: keep ? ref : undefined, dict, own };
  });
  const kids = kit.PDFArray.withContext(context);
  for (const { ref, dict, own } of placed) {
    if (ref) {
      for (const [name, value] of own) if (dict.get(name) !== value) dict.set(name, value);
      kids.push(ref);
    } else {
      kids.push(context.register(kit.PDFPageLeaf.fromMapWithContext(own, context)));
    }
  }
  root.set(n.Kids, kids);
  root.set(n.Count, kit.PDFNumber.of(placed.length));
  for (const ref of walk.nodes) context.delete(ref);
  doc.catalog.set(n.Pages, rootRef);
  return { pageCount: placed.length, rebuilt: true, damaged: walk.damaged };
}

/** The walk and rebuild for a document of the encryption-capable fork. */
export async function mendForkPageTree(doc: import('@cantoo/pdf-lib').PDFDocument): Promise<MendedTree> {
  const fork = (await import('@cantoo/pdf-lib')) as unknown as PdfLibKit;
  return mendPageTree(doc as unknown as PageTreeDocument, fork);
}
