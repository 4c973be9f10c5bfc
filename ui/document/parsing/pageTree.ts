// The page tree of a document read with pdf-lib (or its encryption-capable fork), walked without
// recursion so that neither a loop nor a tree thousands of levels deep can exhaust the stack.
//
// The walk reads the tree as pdf.js shows it: leaves in kid order, depth first; a kid that is an
// ancestor on the current path is cut (a loop), while a node or page reached again along another
// path is read again (pdf.js shows such pages twice). Where pdf-lib's own page code could not work
// on the tree (it recurses once per level and trusts every Parent, Count and Type), the tree is
// rebuilt flat: one root over the pages the walk reached, in their order, a page reached twice
// copied so that each page object stands once, and each page carrying what it inherited from the
// nodes that are dropped.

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
/** Tree entries the walk reads at most (nodes and pages, repeats counted), so that a tree of shared nodes cannot make it run for ever. */
export const MOST_TREE_ENTRIES = 1_000_000;

export const PAGE_TREE_TOO_LARGE = 'The page list of this PDF is too large to read.';

export interface WalkedPage {
  /** The page object as the tree refers to it (undefined for a page written inline). */
  ref?: PDFRef;
  /** The page dictionary. */
  dict: pdfLib.PDFDict;
  /** The inheritable attributes it takes from the nodes on its path. */
  inherited: Map<PDFName, PDFObject>;
  /** The page was reached before along another path (or is the root itself). */
  repeated: boolean;
}

export interface PageTreeWalk {
  /** The pages in document order, as pdf.js shows them. */
  pages: WalkedPage[];
  /** The inner nodes the walk went through, each once. */
  nodes: PDFRef[];
  /** False when pdf-lib's own page code could not be trusted with the tree as it is. */
  sound: boolean;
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

type Step =
  | { kind: 'visit'; kid: PDFObject; parent: PDFRef | undefined; parentIndex: number; inherited: Map<PDFName, PDFObject>; depth: number }
  | { kind: 'leave'; ref: PDFRef };

/** Walks the page tree from the catalog; throws `PAGE_TREE_TOO_LARGE` past the entry budget. */
export function walkPageTree(doc: PageTreeDocument, kit: PdfLibKit = pdfLib): PageTreeWalk {
  const { context } = doc;
  const n = namesOf(kit);
  const walk: PageTreeWalk = { pages: [], nodes: [], sound: true };
  const rootKid = doc.catalog.get(n.Pages);
  if (!(rootKid instanceof kit.PDFRef)) walk.sound = false;
  if (rootKid === undefined) return walk;

  // Inner nodes in the order reached: their Count as written, the leaves found below them, and
  // their parent's place in this list, for the count check at the end.
  const counted: { written: number | undefined; leaves: number; parent: number }[] = [];
  const onPath = new Set<string>();
  const seen = new Set<string>();
  const steps: Step[] = [{ kind: 'visit', kid: rootKid, parent: undefined, parentIndex: -1, inherited: new Map(), depth: 0 }];
  let entries = 0;

  while (steps.length > 0) {
    const step = steps.pop()!;
    if (step.kind === 'leave') {
      onPath.delete(step.ref.tag);
      continue;
    }
    if (++entries > MOST_TREE_ENTRIES) throw new Error(PAGE_TREE_TOO_LARGE);
    const { kid, parent, parentIndex, inherited, depth } = step;
    const ref = kid instanceof kit.PDFRef ? kid : undefined;
    if (!ref) walk.sound = false;
    if (ref && onPath.has(ref.tag)) {
      // A kid that is one of its own ancestors: the loop is cut here.
      walk.sound = false;
      continue;
    }
    const repeated = ref !== undefined && seen.has(ref.tag);
    if (ref) seen.add(ref.tag);
    if (repeated) walk.sound = false;
    const node = ref ? context.lookup(ref) : kid;
    if (!(node instanceof kit.PDFDict)) {
      walk.sound = false;
      continue;
    }
    // pdf-lib climbs the Parent entries (recursively) to find inherited attributes and to count.
    if (depth > 0 ? node.get(n.Parent) !== parent : node.has(n.Parent)) walk.sound = false;
    const type = context.lookup(node.get(n.Type));
    if (type === n.Page || !node.has(n.Kids)) {
      if (!(node instanceof kit.PDFPageLeaf) || depth === 0) walk.sound = false;
      walk.pages.push({ ref, dict: node, inherited, repeated: repeated || depth === 0 });
      if (parentIndex >= 0) counted[parentIndex].leaves++;
      continue;
    }
    const kids = context.lookup(node.get(n.Kids));
    if (!(kids instanceof kit.PDFArray)) {
      walk.sound = false;
      continue;
    }
    if (!(node instanceof kit.PDFPageTree) || depth > DEEPEST_SOUND_LEVEL) walk.sound = false;
    if (ref && !repeated) walk.nodes.push(ref);
    const written = context.lookup(node.get(n.Count));
    const index = counted.length;
    counted.push({ written: written instanceof kit.PDFNumber ? written.asNumber() : undefined, leaves: 0, parent: parentIndex });
    let here = inherited;
    for (const name of n.inherited) {
      const value = node.get(name);
      if (value === undefined) continue;
      if (here === inherited) here = new Map(inherited);
      here.set(name, value);
    }
    if (ref) {
      onPath.add(ref.tag);
      steps.push({ kind: 'leave', ref });
    }
    const list = kids.asArray();
    for (let i = list.length - 1; i >= 0; i--) {
      steps.push({ kind: 'visit', kid: list[i], parent: ref, parentIndex: index, inherited: here, depth: depth + 1 });
    }
  }

  // pdf-lib finds a page by the Count of each node: every Count must match the leaves below it.
  // Nodes come after their parents in `counted`, so a backward pass adds each into its parent.
  for (let i = counted.length - 1; i >= 0; i--) {
    const { written, leaves, parent } = counted[i];
    if (written !== leaves) walk.sound = false;
    if (parent >= 0) counted[parent].leaves += leaves;
  }
  return walk;
}

/** A copy of a value in which every inline dictionary and array is a new object (references stay). */
function copyInline(value: PDFObject, kit: PdfLibKit, context: PDFContext): PDFObject {
  if (value instanceof kit.PDFDict) {
    const copy = kit.PDFDict.withContext(context);
    for (const [key, inner] of value.entries()) copy.set(key, copyInline(inner, kit, context));
    return copy;
  }
  if (value instanceof kit.PDFArray) {
    const copy = kit.PDFArray.withContext(context);
    for (const inner of value.asArray()) copy.push(copyInline(inner, kit, context));
    return copy;
  }
  return value;
}

/** What mending did: the number of pages, and whether the tree was rebuilt. */
export interface MendedTree {
  pageCount: number;
  rebuilt: boolean;
}

/**
 * Rebuilds a page tree that pdf-lib's page code could not work on as one root over the pages the
 * walk reaches (the old inner nodes are removed); a sound tree is left as it is. Throws
 * `PAGE_TREE_TOO_LARGE` when the tree is past the walk's budget.
 */
export function mendPageTree(doc: PageTreeDocument, kit: PdfLibKit = pdfLib): MendedTree {
  const walk = walkPageTree(doc, kit);
  if (walk.sound) return { pageCount: walk.pages.length, rebuilt: false };
  const { context } = doc;
  const n = namesOf(kit);
  const root = kit.PDFPageTree.withContext(context);
  const rootRef = context.register(root);

  // Every page's entries are settled before any page changes, so that a copy of a page reached
  // twice takes what its own path gives it, not what the first one added.
  const placed = walk.pages.map(({ ref, dict, inherited, repeated }) => {
    const own = new Map(dict.entries());
    for (const [name, value] of inherited) if (!own.has(name)) own.set(name, value);
    own.set(n.Type, n.Page);
    own.set(n.Parent, rootRef);
    const keep = ref !== undefined && !repeated && dict instanceof kit.PDFPageLeaf;
    return { ref: keep ? ref : undefined, dict, own };
  });
  const kids = kit.PDFArray.withContext(context);
  for (const { ref, dict, own } of placed) {
    if (ref) {
      for (const [name, value] of own) if (dict.get(name) !== value) dict.set(name, value);
      kids.push(ref);
    } else {
      const copy = kit.PDFPageLeaf.fromMapWithContext(new Map(), context);
      for (const [name, value] of own) copy.set(name, name === n.Parent ? value : copyInline(value, kit, context));
      kids.push(context.register(copy));
    }
  }
  root.set(n.Kids, kids);
  root.set(n.Count, kit.PDFNumber.of(placed.length));
  for (const ref of walk.nodes) context.delete(ref);
  doc.catalog.set(n.Pages, rootRef);
  return { pageCount: placed.length, rebuilt: true };
}

/** The walk and rebuild for a document of the encryption-capable fork. */
export async function mendForkPageTree(doc: import('@cantoo/pdf-lib').PDFDocument): Promise<MendedTree> {
  const fork = (await import('@cantoo/pdf-lib')) as unknown as PdfLibKit;
  return mendPageTree(doc as unknown as PageTreeDocument, fork);
}
