import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PDFArray, PDFContext, PDFDict, PDFDocument, PDFName, PDFNumber, PDFPageTree, PDFRawStream, PDFRef, StandardFonts } from 'pdf-lib';
import { corpusForSweep, makeEncryptedPdf } from '../browser/fixtures.mjs';
import { garbledTablePdf, loopedTreePdf, sharedTreePdf } from '../browser/treeFixtures.mjs';
import { viewerPages } from './viewerReading';
import { CrossReferencedObjects, crossReferencedDocument } from '../../document/parsing/crossReference';
import { ObjectReader } from '../../document/parsing/objectReading';
import { walkPageTree } from '../../document/parsing/pageTree';
import { pages, read } from '../../document/parsing/tasks';
import type { PageDecision } from '../../document/parsing/taskTypes';

const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString('latin1');
const bytesOf = (text: string) => new Uint8Array(Buffer.from(text, 'latin1'));

/** Pages of widths 101, 102, …, each with its number as text. */
async function widthsPdf(count: number, useObjectStreams: boolean): Promise<Uint8Array> {
  const doc = await PDFDocument.create({ updateMetadata: false });
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let n = 1; n <= count; n++) doc.addPage([100 + n, 200]).drawText(`page ${n}`, { x: 10, y: 100, size: 12, font });
  return doc.save({ useObjectStreams });
}

/** The bytes rewritten by qpdf with the given arguments. */
function qpdf(bytes: Uint8Array, ...args: string[]): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), 'zarvo-xref-test-'));
  try {
    writeFileSync(join(dir, 'in.pdf'), bytes);
    execFileSync('qpdf', [...args, join(dir, 'in.pdf'), join(dir, 'out.pdf')]);
    return new Uint8Array(readFileSync(join(dir, 'out.pdf')));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * An update appended to a file with a classic table, as an editor saves incrementally: a new page
 * tree root (object `rootNumber`, which the update replaces) listing the pages in `order`.
 */
function reorderedByUpdate(bytes: Uint8Array, rootNumber: number, pageRefs: string[], catalogNumber: number): Uint8Array {
  const old = latin1(bytes);
  const prev = Number(/startxref\s+(\d+)/.exec(old.slice(old.lastIndexOf('startxref')))![1]);
  const size = Number(/\/Size (\d+)/.exec(old)![1]);
  const at = bytes.length;
  const object = `\n${rootNumber} 0 obj\n<< /Type /Pages /Kids [ ${pageRefs.join(' ')} ] /Count ${pageRefs.length} >>\nendobj\n`;
  const xrefAt = at + object.length;
  const update =
    object +
    `xref\n${rootNumber} 1\n${String(at + 1).padStart(10, '0')} 00000 n \n` +
    `trailer\n<< /Size ${size} /Root ${catalogNumber} 0 R /Prev ${prev} >>\nstartxref\n${xrefAt}\n%%EOF\n`;
  return new Uint8Array([...bytes, ...bytesOf(update)]);
}

/** What the reading of the whole file decides, in the form of the cross-reference decision. */
async function wholeDecision(bytes: Uint8Array): Promise<PageDecision> {
  const whole = await read(bytes.slice());
  return { pageCount: whole.pageCount, pageRefs: whole.pageRefs, damaged: whole.treeDamaged };
}

describe('pages read through the cross-reference', () => {
  it.each<[string, () => Promise<Uint8Array>, string[]]>([
    ['a classic table', () => widthsPdf(3, false), ['101', '102', '103']],
    ['object streams and a cross-reference stream', () => widthsPdf(3, true), ['101', '102', '103']],
    ['a cross-reference stream with the PNG predictor', async () => qpdf(await widthsPdf(3, false), '--object-streams=generate'), ['101', '102', '103']],
    ['a linearized file (two sections)', async () => qpdf(await widthsPdf(3, false), '--linearize'), ['101', '102', '103']],
    [
      'an incremental update that reorders the pages',
      async () => {
        const bytes = await widthsPdf(3, false);
        const doc = await PDFDocument.load(bytes);
        const root = doc.catalog.get(PDFName.of('Pages')) as PDFRef;
        const catalog = doc.context.trailerInfo.Root as PDFRef;
        const refs = doc.getPages().map((p) => p.ref.toString());
        return reorderedByUpdate(bytes, root.objectNumber, [refs[2], refs[0], refs[1]], catalog.objectNumber);
      },
      ['103', '101', '102'],
    ],
  ])('%s: the pages the viewer shows, as the whole file reads them', async (_, make, widths) => {
    const bytes = await make();
    if (_.includes('predictor')) expect(latin1(bytes)).toMatch(/\/Predictor 12/);
    const decided = await pages(bytes.slice());
    expect(decided).not.toBeNull();
    expect(decided).toEqual(await wholeDecision(bytes));
    expect(await viewerPages(bytes, { width: true })).toEqual(widths);
    const doc = await PDFDocument.load(bytes.slice());
    expect(doc.getPages().map((p) => String(p.getWidth()))).toEqual(widths);
  });

  it.each<[string, () => Promise<Uint8Array>]>([
    ['a loop in the tree', () => loopedTreePdf()],
    ['a node listed twice', () => sharedTreePdf()],
  ])('a damaged tree (%s) is decided as the whole file decides it', async (_, make) => {
    const bytes = await make();
    const decided = await pages(bytes.slice());
    expect(decided).toMatchObject({ damaged: true });
    expect(decided).toEqual(await wholeDecision(bytes));
  });

  it.each<[string, () => Promise<Uint8Array>, RegExp]>([
    ['a startxref that points nowhere', async () => bytesOf(latin1(await widthsPdf(2, false)).replace(/startxref\s+\d+/, 'startxref\n999999999')), /No cross-reference section at byte 999999999/],
    ['offsets that miss their objects (bytes put before the header)', async () => new Uint8Array([...bytesOf('%junk junk junk\n'), ...(await widthsPdf(2, false))]), /No cross-reference section|is not at byte|A number was expected/],
    ['a garbled table', () => garbledTablePdf(), /A cross-reference entry is broken|A number was expected/],
    [
      'a cross-reference stream shorter than its Size',
      async () => {
        const bytes = latin1(qpdf(await widthsPdf(2, false), '--object-streams=generate'));
        const stream = bytes.lastIndexOf('/Type /XRef');
        return bytesOf(bytes.slice(0, stream) + bytes.slice(stream).replace(/\/Size (\d+)/, (_, n) => `/Size ${Number(n) + 50}`));
      },
      /shorter than its Index/,
    ],
    ['no startxref at all', async () => bytesOf(latin1(await widthsPdf(2, false)).replace(/startxref[\s\S]*$/, '')), /no startxref/],
  ])('%s: not followed, so the whole file is read instead', async (_, make, why) => {
    const bytes = await make();
    expect(() => walkPageTree(crossReferencedDocument(new CrossReferencedObjects(bytes)))).toThrow(why);
    expect(await pages(bytes.slice())).toBeNull();
  });

  it('an encrypted file is left to its decryption', async () => {
    expect(await pages(await makeEncryptedPdf('secret'))).toBe('encrypted');
  });

  it('a large file costs the objects of its tree, not its size', async () => {
    // 600 pages and a 6 MB stream that no page uses.
    const doc = await PDFDocument.create({ updateMetadata: false });
    for (let n = 1; n <= 600; n++) doc.addPage([100 + n, 200]);
    doc.context.register(PDFRawStream.of(doc.context.obj({}), new Uint8Array(6 * 1024 * 1024).fill(65)));
    for (const useObjectStreams of [false, true]) {
      const bytes = await doc.save({ useObjectStreams });
      expect(bytes.length).toBeGreaterThan(6 * 1024 * 1024);
      const objects = new CrossReferencedObjects(bytes);
      const walk = walkPageTree(crossReferencedDocument(objects));
      expect(walk.pages.length).toBe(600);
      // The catalog, the root and the 600 pages (and, with object streams, the streams holding them).
      const streams = useObjectStreams ? Math.ceil(602 / 50) + 1 : 0;
      expect(objects.parsedCount).toBeLessThanOrEqual(1 + 602 + streams);
    }
  });

  it('corpus: every file whose cross-reference can be followed reads the same pages as the whole file', async () => {
    const dir = corpusForSweep();
    if (!dir) return;
    const tally = { decided: 0, wholeFile: 0, encrypted: 0, unreadable: 0 };
    const differ: string[] = [];
    for (const name of readdirSync(dir).filter((f) => f.toLowerCase().endsWith('.pdf')).sort()) {
      const bytes = new Uint8Array(readFileSync(join(dir, name)));
      const decided = await pages(bytes.slice());
      if (decided === null) tally.wholeFile++;
      else if (decided === 'encrypted') tally.encrypted++;
      else {
        tally.decided++;
        const whole = await wholeDecision(bytes).catch(() => null);
        if (!whole) tally.unreadable++;
        else if (JSON.stringify(whole) !== JSON.stringify(decided)) differ.push(name);
      }
    }
    console.log(
      `      corpus: ${tally.decided} decided through the cross-reference (${tally.unreadable} of them unreadable to the whole-file reading), ` +
        `${tally.wholeFile} read whole, ${tally.encrypted} encrypted`,
    );
    expect(differ).toEqual([]);
    expect(tally.decided).toBeGreaterThan(0);
  }, 300_000);
});

describe('one object read for the page decision', () => {
  const read = (text: string) => new ObjectReader(bytesOf(text), PDFContext.create()).objectAt(0);

  it('reads the entries the walk uses and passes over the others, whatever they hold', () => {
    const node = read(
      '<< /Resources << /Font << /F1 7 0 R >> /ProcSet [/PDF /Text] >> /Title (a (nested) \\) >> /Kids) ' +
        '/Alt <3E3E> /Matrix [[1 0] 2 0 R -.5] % a comment >> /Kids\n /Ty#70e /Pages /Kids [ 4 0 R 5 0 R ] /Count 2 >>\nendobj',
    );
    expect(node).toBeInstanceOf(PDFPageTree);
    const dict = node as PDFDict;
    expect((dict.get(PDFName.of('Kids')) as PDFArray).asArray()).toEqual([PDFRef.of(4, 0), PDFRef.of(5, 0)]);
    expect((dict.get(PDFName.of('Count')) as PDFNumber).asNumber()).toBe(2);
    expect(dict.get(PDFName.of('Resources'))).toBeUndefined();
  });

  it('reads a stream to its Length, or to "endstream" when the Length is wrong', () => {
    for (const length of [5, 99]) {
      const stream = read(`<< /Length ${length} >>\nstream\nhello\nendstream\nendobj`);
      expect(stream).toBeInstanceOf(PDFRawStream);
      expect(latin1((stream as PDFRawStream).contents)).toBe('hello');
    }
  });

  it.each([
    ['a string that is not closed', '<< /Type /Page /T (open'],
    ['an array that is not closed', '<< /Kids [ 1 0 R'],
    ['nesting hundreds of levels deep', '<< /Kids ' + '['.repeat(300) + ' >>'],
    ['a token of thousands of characters', '<< /Type /' + 'A'.repeat(5000) + ' >>'],
    ['a key that is no name', '<< 12 /Page >>'],
  ])('%s does not read', (_, text) => {
    expect(() => read(text)).toThrow(/at byte \d+/);
  });
});
