// PDF fixtures of the viewer's browser tests, made at test time: pdf-lib documents, qpdf encryption,
// a damaged file, and qpdf's view of saved bytes.

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beginText, endText, moveText, PDFDocument, PDFName, PDFString, setFontAndSize, showText, StandardFonts } from 'pdf-lib';

/** Runs fn with a fresh temporary folder, removed afterwards. */
function withTemp(fn) {
  const dir = mkdtempSync(join(tmpdir(), 'zarvo-viewer-test-'));
  try {
    return fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A document whose pages carry the given lines of text (one list of lines per page). */
export async function makeTextPdf(pages, { size = [400, 500], objectStreams = true } = {}) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const lines of pages) {
    const page = doc.addPage(size);
    lines.forEach((line, i) => page.drawText(line, { x: 30, y: size[1] - 50 - i * 22, size: 16, font }));
  }
  return doc.save({ useObjectStreams: objectStreams });
}

/**
 * One page of text in a TrueType font the file names but does not embed (no font program, as
 * office programs write for fonts they expect on every machine): the viewer must take a font of
 * the system for it.
 */
export async function makeUnembeddedFontPdf(fontName = 'Calibri') {
  const doc = await PDFDocument.create();
  const page = doc.addPage([400, 300]);
  const ctx = doc.context;
  const descriptor = ctx.register(
    ctx.obj({ Type: 'FontDescriptor', FontName: fontName, Flags: 32, FontBBox: [-500, -300, 1500, 1000], ItalicAngle: 0, Ascent: 750, Descent: -250, CapHeight: 650, StemV: 80 }),
  );
  const font = ctx.register(
    ctx.obj({ Type: 'Font', Subtype: 'TrueType', BaseFont: fontName, FirstChar: 32, LastChar: 126, Widths: Array(95).fill(600), Encoding: 'WinAnsiEncoding', FontDescriptor: descriptor }),
  );
  page.node.setFontDictionary(PDFName.of('F1'), font);
  page.pushOperators(beginText(), setFontAndSize('F1', 44), moveText(20, 130), showText(PDFString.of('MMWW Unembedded')), endText());
  return doc.save();
}

/**
 * The bytes encrypted by qpdf with AES-256: a user password (may be empty) and an owner password;
 * `restrictions` are qpdf's permission options (as "--print=low").
 */
export function qpdfEncrypt(bytes, userPassword, ownerPassword, restrictions = []) {
  return withTemp((dir) => {
    const input = join(dir, 'in.pdf');
    const output = join(dir, 'out.pdf');
    writeFileSync(input, bytes);
    execFileSync('qpdf', ['--encrypt', userPassword, ownerPassword, '256', ...restrictions, '--', input, output]);
    return readFileSync(output);
  });
}

/** qpdf --check on the bytes: its exit status (0 clean, 2 errors, 3 warnings) and its output. */
export function qpdfCheck(bytes) {
  return withTemp((dir) => {
    const file = join(dir, 'check.pdf');
    writeFileSync(file, bytes);
    const r = spawnSync('qpdf', ['--check', file], { encoding: 'utf8' });
    return { status: r.status, output: `${r.stdout}${r.stderr}` };
  });
}

/** The /Rotate of every page as qpdf reads it (from its JSON: pages in order, then their objects). */
export function qpdfPageRotations(bytes) {
  return withTemp((dir) => {
    const file = join(dir, 'pages.pdf');
    writeFileSync(file, bytes);
    const json = JSON.parse(execFileSync('qpdf', ['--json=2', '--json-key=pages', '--json-key=qpdf', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }));
    const objects = json.qpdf[1];
    return json.pages.map((p) => {
      const value = objects[`obj:${p.object}`]?.value ?? {};
      return value['/Rotate'] ?? 0;
    });
  });
}

/**
 * What qpdf --show-encryption tells of the file opened without a password: its status (0 when it
 * opens so) and its lines, of which `permissions` are the "…: allowed" or "…: not allowed" ones.
 */
export function qpdfEncryption(bytes) {
  return withTemp((dir) => {
    const file = join(dir, 'show.pdf');
    writeFileSync(file, bytes);
    const r = spawnSync('qpdf', ['--show-encryption', file], { encoding: 'utf8' });
    const lines = `${r.stdout}${r.stderr}`.split('\n').filter(Boolean);
    return { status: r.status, lines, permissions: lines.filter((l) => /: (not )?allowed$/.test(l)) };
  });
}

/** Whether qpdf finds the file encrypted. */
export function qpdfIsEncrypted(bytes) {
  return withTemp((dir) => {
    const file = join(dir, 'enc.pdf');
    writeFileSync(file, bytes);
    const r = spawnSync('qpdf', ['--is-encrypted', file]);
    return r.status === 0;
  });
}

/**
 * A damaged file that pdf.js refuses ("Invalid Root reference": the trailer names a catalog that
 * does not exist) and that a pdf-lib re-save repairs by finding the catalog among the objects.
 */
export async function makeDamagedPdf(pages = 3) {
  const good = Buffer.from(await makeTextPdf(Array.from({ length: pages }, (_, i) => [`Damaged ${i + 1}`]), { objectStreams: false }));
  const text = good.toString('latin1');
  const at = text.lastIndexOf('/Root ');
  const m = /\/Root (\d+) 0 R/.exec(text.slice(at));
  if (!m) throw new Error('no trailer Root in the fixture');
  const broken = text.slice(0, at) + text.slice(at).replace(m[0], '/Root 9999 0 R');
  return Buffer.from(broken, 'latin1');
}

/**
 * A 400 × 300 page with a line of text and a foreign Stamp annotation (a blue box at 50,50–130,90)
 * whose catalog lacks its /Type: pdf.js reads it, pdf-lib does not.
 */
export async function makePdfLibUnreadable() {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const page = doc.addPage([400, 300]);
  page.drawText('Read by pdf.js only', { x: 30, y: 250, size: 16, font });
  const appearance = doc.context.stream('0 0 1 rg 0 0 80 40 re f', { Type: 'XObject', Subtype: 'Form', BBox: [0, 0, 80, 40] });
  const stamp = doc.context.obj({ Type: 'Annot', Subtype: 'Stamp', Rect: [50, 50, 130, 90], F: 4, AP: { N: doc.context.register(appearance) } });
  page.node.set(PDFName.of('Annots'), doc.context.obj([doc.context.register(stamp)]));
  const text = Buffer.from(await doc.save({ useObjectStreams: false })).toString('latin1');
  if (text.split('/Type /Catalog').length !== 2) throw new Error('one catalog expected in the fixture');
  // Same length, so the cross-reference offsets stay right.
  return Buffer.from(text.replace('/Type /Catalog', '/Tipe /Catalog'), 'latin1');
}
