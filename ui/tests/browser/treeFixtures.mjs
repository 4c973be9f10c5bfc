// Damaged PDFs made at test time, shared by the page's unit tests and its browser tests: page trees
// that loop, share nodes or nest thousands of levels deep, and files with garbled bytes. Each page
// carries the text "Page <n>" of its place in the sound document it was made from, so a reader's
// page texts show which pages it reached and in which order.

import { PDFDocument, PDFName, PDFPageTree, StandardFonts } from 'pdf-lib';

/** A sound document of `count` pages, "Page 1" … "Page <count>", written without object streams. */
export async function numberedPdf(count) {
  const doc = await PDFDocument.create({ updateMetadata: false });
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let n = 1; n <= count; n++) doc.addPage([300, 200]).drawText(`Page ${n}`, { x: 30, y: 90, size: 28, font });
  return doc.save({ useObjectStreams: false });
}

/** The document of `count` numbered pages, loaded for rewiring its tree. */
async function numbered(count) {
  const doc = await PDFDocument.load(await numberedPdf(count), { updateMetadata: false });
  const root = doc.catalog.get(PDFName.of('Pages'));
  return { doc, context: doc.context, root, pages: doc.getPages().map((page) => page.ref) };
}

function setKids(context, nodeRef, kids, count) {
  const node = context.lookup(nodeRef);
  node.set(PDFName.of('Kids'), context.obj(kids));
  node.set(PDFName.of('Count'), context.obj(count));
}

function addNode(context, parent) {
  return context.register(PDFPageTree.withContext(context, parent));
}

function save(doc) {
  return doc.save({ addDefaultPage: false, useObjectStreams: false });
}

/**
 * Numbered pages whose tree refers back to an ancestor: the root lists the pages, except that page
 * `loopAt` sits under a node that lists the root (the loop) before it. pdf.js cannot read that page
 * until the loop is cut; the viewer then shows every page in order. By default three pages, the
 * second one looped.
 */
export async function loopedTreePdf({ pages: count = 3, loopAt = 2 } = {}) {
  const { doc, context, root, pages } = await numbered(count);
  const inner = addNode(context, root);
  const looped = pages[loopAt - 1];
  setKids(context, inner, [root, looped], 1);
  context.lookup(looped).set(PDFName.of('Parent'), inner);
  setKids(context, root, pages.map((page) => (page === looped ? inner : page)), count);
  return save(doc);
}

/** The texts "Page 1" … "Page <count>". */
export function numberedTexts(count) {
  return Array.from({ length: count }, (_, i) => `Page ${i + 1}`);
}

/**
 * Two pages under one node that the root lists twice, with counts that say so: pdf.js shows
 * pages 1, 2, 1, 2 from the file as it is; the program reads the node once, where it is first
 * listed.
 */
export async function sharedTreePdf() {
  const { doc, context, root, pages } = await numbered(2);
  const inner = addNode(context, root);
  setKids(context, inner, pages, 2);
  for (const page of pages) context.lookup(page).set(PDFName.of('Parent'), inner);
  setKids(context, root, [inner, inner], 4);
  return save(doc);
}

/**
 * Two pages, the second `depth` levels down a chain of nodes with no loop: root [page 1, n1],
 * n1 [n2], …, n<depth> [page 2].
 */
export async function deepTreePdf(depth = 20_000) {
  const { doc, context, root, pages } = await numbered(2);
  let parent = root;
  const chain = [];
  for (let i = 0; i < depth; i++) {
    const ref = addNode(context, parent);
    chain.push(ref);
    parent = ref;
  }
  for (let i = 0; i < depth; i++) setKids(context, chain[i], [i + 1 < depth ? chain[i + 1] : pages[1]], 1);
  context.lookup(pages[1]).set(PDFName.of('Parent'), chain[depth - 1]);
  setKids(context, root, [pages[0], chain[0]], 2);
  return save(doc);
}

/** The pages each damaged tree holds as the program decides them (each object once). */
export const TREE_PAGES = {
  looped: ['Page 1', 'Page 2', 'Page 3'],
  shared: ['Page 1', 'Page 2'],
  deep: ['Page 1', 'Page 2'],
};

/** 200 bytes of noise, the same every time. */
function noise(length = 200) {
  let state = 20_240_917;
  return Uint8Array.from({ length }, () => {
    state = (state * 1103515245 + 12345) >>> 0;
    // No digits, so that the noise never reads as an object number.
    const byte = (state >>> 16) & 0xff;
    return byte >= 0x30 && byte <= 0x39 ? byte + 0x40 : byte;
  });
}

function overwrite(bytes, at) {
  const out = Uint8Array.from(bytes);
  out.set(noise(), at);
  return out;
}

function offsetOf(bytes, text, from = 0) {
  const at = Buffer.from(bytes).indexOf(text, from, 'latin1');
  if (at < 0) throw new Error(`"${text}" not found in the fixture`);
  return at;
}

/**
 * Four numbered pages with 200 garbled bytes over the font and the start of page 1's object: pdf.js,
 * rebuilding the file, can read no page of its tree and shows one blank page in their place (a page
 * it made up, with no object behind it), while pdf-lib reads pages 2 to 4.
 */
export async function garbledFirstPagePdf() {
  const bytes = await numberedPdf(4);
  const doc = await PDFDocument.load(bytes);
  const first = doc.getPages()[0].ref;
  return overwrite(bytes, offsetOf(bytes, `\n${first.objectNumber} 0 obj`) - 92);
}

/**
 * Eight numbered pages with 200 garbled bytes in the cross-reference table, from the middle of its
 * second entry on (the trailer stays whole): pdf.js rebuilds the table and shows every page, while
 * pdf-lib cannot parse the file at all.
 */
export async function garbledTablePdf() {
  const bytes = await numberedPdf(8);
  const free = offsetOf(bytes, '0000000000 65535 f', offsetOf(bytes, '\nxref\n'));
  return overwrite(bytes, free + 20 + 11);
}
