import { describe, expect, it } from 'vitest';
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFRawStream, StandardFonts, degrees } from 'pdf-lib';
import { inflate } from 'pako';
import { checkPdfaResult, drawAnnotationAppearances, PDFA_PAGE_COUNT, PDFA_PAGE_SIZE } from './pdfaSource';

/** A page with a visible stamp, a hidden one, a no-view one and one without appearance. */
async function annotated(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([300, 400]);
  const font = await doc.embedFont(StandardFonts.Helvetica);
  page.drawText('Body', { x: 20, y: 350, size: 12, font });
  const ap = (ops: string) => doc.context.register(doc.context.stream(ops, { Type: 'XObject', Subtype: 'Form', BBox: [0, 0, 50, 20] }));
  const annot = (extra: Record<string, unknown>) =>
    doc.context.register(doc.context.obj({ Type: 'Annot', Subtype: 'Stamp', Rect: [100, 100, 200, 140], ...extra }));
  const visible = annot({ AP: { N: ap('0 0 1 rg 0 0 50 20 re f') } });
  const hidden = annot({ F: 2, AP: { N: ap('1 0 0 rg 0 0 50 20 re f') } });
  const noView = annot({ F: 32, AP: { N: ap('0 1 0 rg 0 0 50 20 re f') } });
  const bare = annot({});
  page.node.set(PDFName.of('Annots'), doc.context.obj([visible, hidden, noView, bare]));
  return doc.save();
}

async function contentOf(doc: PDFDocument): Promise<string> {
  const contents = doc.getPages()[0].node.Contents();
  const streams = contents instanceof PDFArray ? contents.asArray().map((r) => doc.context.lookup(r)) : [contents];
  return streams
    .map((s) => {
      const raw = s as PDFRawStream;
      const filter = raw.dict.get(PDFName.of('Filter'));
      return new TextDecoder().decode(filter ? inflate(raw.contents) : raw.contents);
    })
    .join('\n');
}

describe('drawAnnotationAppearances', { timeout: 30_000 }, () => {
  it('draws the visible appearance into the page, drops hidden ones and keeps those without appearance', async () => {
    const out = await drawAnnotationAppearances(await annotated());
    const doc = await PDFDocument.load(out);
    const page = doc.getPages()[0];
    const annots = page.node.lookup(PDFName.of('Annots'), PDFArray);
    expect(annots.size()).toBe(1);
    expect((annots.lookup(0) as PDFDict).has(PDFName.of('AP'))).toBe(false);
    const xobjects = page.node.Resources()!.lookup(PDFName.of('XObject'), PDFDict);
    const names = xobjects.keys().map((k) => k.decodeText());
    expect(names).toHaveLength(1);
    expect(names[0]).toMatch(/^ExportAnnotation-\d+$/);
    const content = await contentOf(doc);
    // Rect 100x40 over a 50x20 box: scale 2 on both axes, moved to the rect's corner.
    expect(content).toMatch(new RegExp(`2 0 0 2 100 100 cm\\s*/${names[0]} Do`));
    // The page's own content is wrapped so that its state cannot move the drawing.
    expect(content.trim().startsWith('q')).toBe(true);
  });

  it('uses the appearance state named by AS and honours the form matrix', async () => {
    const doc = await PDFDocument.create();
    const page = doc.addPage([300, 300]);
    const on = doc.context.register(doc.context.stream('0 0 10 10 re f', { Subtype: 'Form', BBox: [0, 0, 10, 10], Matrix: [2, 0, 0, 2, 0, 0] }));
    const off = doc.context.register(doc.context.stream('', { Subtype: 'Form', BBox: [0, 0, 0, 10] }));
    const annot = doc.context.register(doc.context.obj({ Type: 'Annot', Subtype: 'Widget', Rect: [10, 10, 50, 50], AS: 'On', AP: { N: { Off: off, On: on } } }));
    page.node.set(PDFName.of('Annots'), doc.context.obj([annot]));
    const out = await PDFDocument.load(await drawAnnotationAppearances(await doc.save()));
    expect(out.getPages()[0].node.lookup(PDFName.of('Annots'), PDFArray).size()).toBe(0);
    // The matrix makes the 10x10 box 20x20; the 40x40 rect gives scale 2.
    expect(await contentOf(out)).toMatch(/2 0 0 2 10 10 cm/);
  });

  it('answers the input itself when nothing changes', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([100, 100]);
    const bytes = await doc.save();
    expect(await drawAnnotationAppearances(bytes)).toBe(bytes);
  });
});

describe('checkPdfaResult', { timeout: 30_000 }, () => {
  async function pdfOf(pages: { size: [number, number]; rotate?: number }[]): Promise<Uint8Array> {
    const doc = await PDFDocument.create();
    for (const p of pages) doc.addPage(p.size).setRotation(degrees(p.rotate ?? 0));
    return doc.save();
  }

  it('accepts pages within 2 points, turned pages by their displayed size', async () => {
    const bytes = await pdfOf([{ size: [612, 792] }, { size: [792, 612], rotate: 90 }]);
    await expect(checkPdfaResult(bytes, [{ width: 613.5, height: 790.5 }, { width: 612, height: 792 }])).resolves.toBeUndefined();
  });

  it.each([
    [[{ width: 612, height: 792 }], PDFA_PAGE_COUNT],
    [[{ width: 612, height: 792 }, { width: 612, height: 792 }, { width: 612, height: 792 }], PDFA_PAGE_COUNT],
    [[{ width: 612, height: 792 }, { width: 792, height: 612 }], PDFA_PAGE_SIZE],
    [[{ width: 615, height: 792 }, { width: 612, height: 792 }], PDFA_PAGE_SIZE],
  ])('refuses %j', async (expected, message) => {
    const bytes = await pdfOf([{ size: [612, 792] }, { size: [792, 612], rotate: 90 }]);
    await expect(checkPdfaResult(bytes, expected)).rejects.toThrow(message);
  });
});
