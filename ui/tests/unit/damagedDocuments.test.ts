// Every tool and output that loads a document, run on damaged files: page trees that loop, share
// nodes or nest 20,000 levels deep, and files with garbled bytes. Each either works on the pages
// the viewer shows or refuses with the damaged-file sentence; no parser's or engine's text gets
// through, and no notice carries two full stops.

import { describe, expect, it } from 'vitest';
import { PDFDocument } from 'pdf-lib';
import { deletePage, extractPage, pageOperationFailure } from '../../app/pageOperations';
import { rotatedBytes } from '../../app/ribbon/rotatePages';
import { encryptPdf } from '../../annotations/encryptPdf';
import { DAMAGED_PDF, DamagedPdfError, documentFailureText, whileParsing } from '../../document/readFailure';
import { read, recover } from '../../document/parsing/tasks';
import type { DocumentTab } from '../../foundation/documentTypes';
import { preparedDocument } from '../../mail/preparedDocument';
import { preparePrintDocument } from '../../print/startPrinting';
import { compressPdf } from '../../tools/compress/compressPdf';
import { compressionLevel } from '../../tools/compress/levels';
import { preparePdfaSource } from '../../tools/exports/pdfaSource';
import { mergePdfs } from '../../tools/merge/mergePdfs';
import { reorderPages } from '../../tools/reorder/reorderPages';
import { toolErrorText } from '../../tools/shared/errors';
import { buildSplitPdfs } from '../../tools/split/buildSplitPdfs';
import { deepTreePdf, garbledFirstPagePdf, garbledTablePdf, loopedTreePdf, sharedTreePdf, TREE_PAGES } from '../browser/treeFixtures.mjs';
import { MADE_UP_PAGE, viewerPages } from './viewerReading';

/** What a tool does with a file: the page texts of what it made (per output file), in order. */
type Run = (bytes: Uint8Array, pages: string[]) => Promise<{ made: Uint8Array[]; password?: string; expected: string[][] }>;

/** A tab as the main window holds it, for the outputs that take one. */
function tabOf(bytes: Uint8Array, rotation: 0 | 90 = 0): DocumentTab {
  return {
    id: 'tab',
    name: 'damaged.pdf',
    bytes,
    rotation,
    pdf: { getPermissions: async () => null } as unknown as DocumentTab['pdf'],
    page: 1,
    zoom: 1,
    mode: 'manual',
    layout: 'continuous',
    undoStack: [],
    redoStack: [],
    modified: false,
  } as DocumentTab;
}

/** The page rotations of a file as pdf-lib reads it once the tree is sound. */
async function rotations(bytes: Uint8Array): Promise<number[]> {
  const doc = await PDFDocument.load(bytes, { updateMetadata: false });
  return doc.getPages().map((page) => page.getRotation().angle);
}

const tools: [string, Run][] = [
  ['extract the last page', async (bytes, pages) => ({ made: [await extractPage(bytes, pages.length - 1)], expected: [[pages[pages.length - 1]]] })],
  ['delete the first page', async (bytes, pages) => ({ made: [(await deletePage(bytes, 0)).bytes], expected: [pages.slice(1)] })],
  [
    'rotate page 1 right',
    async (bytes, pages) => {
      const made = await rotatedBytes(bytes, 0, [1], 'right');
      expect(await rotations(made)).toEqual(pages.map((_, i) => (i === 0 ? 90 : 0)));
      return { made: [made], expected: [pages] };
    },
  ],
  [
    'reorder: every page, last first',
    async (bytes, pages) => ({
      made: [await reorderPages(bytes, 0, pages.map((_, i) => ({ original: pages.length - i, rotation: 0 })))],
      expected: [[...pages].reverse()],
    }),
  ],
  [
    'split every page',
    async (bytes, pages) => {
      const plan = pages.map((_, i) => ({ pages: [i + 1], name: `p${i + 1}.pdf` }));
      return { made: (await buildSplitPdfs(bytes, 0, plan)).map((o) => o.bytes), expected: pages.map((p) => [p]) };
    },
  ],
  ['merge with itself', async (bytes, pages) => ({ made: [await mergePdfs([{ bytes, rotation: 0 }, { bytes, rotation: 0 }])], expected: [[...pages, ...pages]] })],
  [
    'compress',
    async (bytes, pages) => {
      const result = await compressPdf(bytes, compressionLevel('recommended'));
      // A rewrite that is not smaller leaves the file as the user has it.
      if (!result.reduced) expect(result.bytes).toBe(bytes);
      return { made: result.reduced ? [result.bytes] : [], expected: result.reduced ? [pages] : [] };
    },
  ],
  ['lock', async (bytes, pages) => ({ made: [await encryptPdf(bytes, 'secret')], password: 'secret', expected: [pages] })],
  ['PDF/A: annotation appearances drawn in', async (bytes, pages) => ({ made: [await preparePdfaSource.drawAnnotationAppearances(bytes)], expected: [pages] })],
  ['ZIP, share link: the tab turned by its view rotation', async (bytes, pages) => ({ made: [await preparedDocument(tabOf(bytes, 90), { flatten: false })], expected: [pages] })],
  ['mail: the tab flattened', async (bytes, pages) => ({ made: [await preparedDocument(tabOf(bytes), { flatten: true })], expected: [pages] })],
  ['print: the document the print window loads', async (bytes, pages) => ({ made: [(await preparePrintDocument(tabOf(bytes))).bytes], expected: [pages] })],
  ['repair', async (bytes, pages) => ({ made: [await recover(bytes.slice())], expected: [pages] })],
];

const trees: [string, () => Promise<Uint8Array>, string[]][] = [
  ['a looped tree', loopedTreePdf, TREE_PAGES.looped],
  ['a shared tree', sharedTreePdf, TREE_PAGES.shared],
  ['a tree 20,000 levels deep', () => deepTreePdf(20_000), TREE_PAGES.deep],
];

const cases = trees.flatMap(([tree, make, pages]) => tools.map(([tool, run]) => [tree, tool, make, pages, run] as const));

describe('tools on damaged page trees work on the pages the viewer shows', () => {
  const made = new Map<() => Promise<Uint8Array>, Promise<Uint8Array>>();
  const fixture = (make: () => Promise<Uint8Array>) => {
    if (!made.has(make)) made.set(make, make());
    return made.get(make)!;
  };

  it.each(trees)('%s: the viewer shows its pages once the loop is cut', async (_, make, pages) => {
    const bytes = await fixture(make);
    expect(await viewerPages(await recover(bytes.slice()))).toEqual(pages);
    expect((await read(bytes.slice())).pageCount).toBe(pages.length);
  });

  it.each(cases)('%s: %s', async (_, __, make, pages, run) => {
    const bytes = await fixture(make);
    const { made: outputs, password, expected } = await run(bytes, pages);
    expect(outputs.length).toBe(expected.length);
    for (let i = 0; i < outputs.length; i++) expect(await viewerPages(outputs[i], { password })).toEqual(expected[i]);
  });
});

describe('a file pdf-lib cannot parse: each tool works on the pages the viewer shows or refuses with the damaged-file sentence', () => {
  it.each(tools)('%s', async (_, run) => {
    const bytes = await garbledTablePdf();
    const pages = await viewerPages(bytes);
    const outcome = await run(bytes, pages).then(
      (done) => ({ done }),
      (reason: unknown) => ({ reason }),
    );
    if ('reason' in outcome) {
      expect(toolErrorText(outcome.reason)).toBe(DAMAGED_PDF);
      return;
    }
    const { made: outputs, password, expected } = outcome.done;
    expect(outputs.length).toBe(expected.length);
    for (let i = 0; i < outputs.length; i++) expect(await viewerPages(outputs[i], { password })).toEqual(expected[i]);
  });

  it('printing and mailing hand on the file as the viewer reads it', async () => {
    const bytes = await garbledTablePdf();
    const pages = await viewerPages(bytes);
    expect(pages).toEqual(['Page 1', 'Page 2', 'Page 3', 'Page 4', 'Page 5', 'Page 6', 'Page 7', 'Page 8']);
    const printed = (await preparePrintDocument(tabOf(bytes))).bytes;
    expect(printed).toEqual(bytes);
    expect(await viewerPages(printed)).toEqual(pages);
    expect(await preparedDocument(tabOf(bytes), { flatten: true })).toEqual(bytes);
  });

  it('a file whose tree pdf.js cannot read at all is read by the repair as pdf-lib reaches it', async () => {
    const bytes = await garbledFirstPagePdf();
    // pdf.js makes up one blank page in place of the tree it could not read.
    expect(await viewerPages(bytes)).toEqual([MADE_UP_PAGE]);
    const repaired = await recover(bytes.slice());
    const pages = await viewerPages(repaired);
    expect(pages).toHaveLength(3);
    expect(pages).not.toContain(MADE_UP_PAGE);
    // What prints is what the repaired document holds.
    expect(await viewerPages((await preparePrintDocument(tabOf(repaired))).bytes)).toEqual(pages);
  });
});

describe('failure texts', () => {
  const ownFault = new TypeError("Cannot read properties of undefined (reading 'length')");
  it.each<[string, unknown, string]>([
    ['pdf-lib failing to parse', new Error('Failed to parse number (line:146 col:5 offset=129038): ""'), DAMAGED_PDF],
    ['pdf-lib meeting an object of the wrong kind', new Error('Expected instance of PDFDict, but got instance of undefined'), DAMAGED_PDF],
    ['pdf.js refusing the file', Object.assign(new Error('Invalid PDF structure.'), { name: 'InvalidPDFException' }), DAMAGED_PDF],
    ['pdf.js failing inside its worker', Object.assign(new Error('t is undefined'), { name: 'UnknownErrorException' }), DAMAGED_PDF],
    ['a fault of the program itself', ownFault, ownFault.message],
    ['the program running out of stack', new RangeError('Maximum call stack size exceeded'), 'Maximum call stack size exceeded'],
    ['a sentence of the program', new Error('Keep at least one page.'), 'Keep at least one page.'],
    ['a back-end text', 'The file is open in another program.', 'The file is open in another program.'],
    ['a time limit', Object.assign(new Error('Reading the PDF did not finish within 30 seconds; the file may be damaged.'), { name: 'TimeoutError' }), 'Reading the PDF did not finish within 30 seconds; the file may be damaged.'],
  ])('%s', (_, reason, shown) => {
    expect(documentFailureText(reason)).toBe(shown);
  });

  it.each<[string, () => unknown, string]>([
    ['the engine running out of stack on a deep file', () => { throw new RangeError('Maximum call stack size exceeded'); }, DAMAGED_PDF],
    ['a property read on an object the file lacks', () => { throw new TypeError("Cannot read properties of undefined (reading 'Pages')"); }, DAMAGED_PDF],
    ['a parser naming a place in the file', () => { throw new Error('Failed to parse number (line:1 col:2 offset=3): ""'); }, DAMAGED_PDF],
    ['a time limit', () => { throw Object.assign(new Error('Too slow.'), { name: 'TimeoutError' }); }, 'Too slow.'],
    ['a password request', () => { throw Object.assign(new Error('No password given'), { name: 'PasswordException' }); }, 'No password given'],
  ])('while a parser reads the file: %s', async (_, read, shown) => {
    const failure = await whileParsing(read).then(() => 'read', (reason: unknown) => reason);
    expect(documentFailureText(failure)).toBe(shown);
  });

  it('a file pdf-lib cannot parse is called damaged where it is loaded', async () => {
    await expect(deletePage(new TextEncoder().encode('%PDF-1.7\n1 0 obj << /Type /Catalog'), 0)).rejects.toThrow(DAMAGED_PDF);
  });

  it('a page operation names the reason once, with one full stop before the rest', () => {
    expect(pageOperationFailure('delete', new DamagedPdfError())).toBe(`Cannot delete page: ${DAMAGED_PDF.slice(0, -1)}. Original file unchanged.`);
    expect(pageOperationFailure('extract', 'Reading failed.')).toBe('Cannot extract page: Reading failed. Original file unchanged.');
    expect(pageOperationFailure('delete', new Error('Cannot delete the last page.'))).not.toContain('..');
  });
});
