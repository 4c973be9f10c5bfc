// Helpers of the annotation editor's browser tests: documents opened under the shell's policy,
// mouse work on a page's editor layer, the bytes the page saved, and what qpdf and poppler make of them.

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';
import { waitFor, waitForTabs } from './harness.mjs';
import { openViewer } from './viewerHelpers.mjs';

export function withTemp(fn) {
  const dir = mkdtempSync(join(tmpdir(), 'zarvo-annotations-test-'));
  try {
    return fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A page of 400 × 500 points with lines of 16-point text from the top, and a dark bar at its foot. */
export async function textPdf(lines = ['The quick brown fox jumps', 'over the lazy dog again'], pages = 1) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let p = 0; p < pages; p++) {
    const page = doc.addPage([400, 500]);
    lines.forEach((line, i) => page.drawText(line, { x: 30, y: 440 - i * 22, size: 16, font }));
    page.drawRectangle({ x: 30, y: 40, width: 340, height: 30, color: rgb(0.1, 0.1, 0.1) });
  }
  return doc.save();
}

/** textPdf encrypted with a user password (AES-256) that the page must ask for. */
export async function encryptedTextPdf(password) {
  const { PDFDocument: SecurePDFDocument } = await import('@cantoo/pdf-lib');
  const doc = await SecurePDFDocument.load(await textPdf());
  doc.encrypt({ userPassword: password, ownerPassword: `owner-${password}` });
  return doc.save();
}

/** Opens the page with the given files and opens the first path; waits for page 1's editor layer. */
export async function openDocument(browser, origin, { files, answers = {}, path = Object.keys(files)[0], password } = {}) {
  const page = await openViewer(browser, origin, { config: { files, answers } });
  await page.evaluate((p) => window.__stub.emit('zarvo-pdf-open-files', [p]), path);
  if (password !== undefined) {
    await page.waitForSelector('input[name=open-password]');
    await page.fill('input[name=open-password]', password);
    await page.press('input[name=open-password]', 'Enter');
  }
  await waitForTabs(page, 1);
  await page.waitForSelector('.annotation-layer[data-page="1"]', { timeout: 20000 });
  await waitFor(page, () => document.querySelector('.pages-stack .page-stage[data-page="1"] canvas.pdf-canvas'), undefined, 'page 1 drawn');
  return page;
}

/** The editor layer of a page: its box on screen. */
export async function layerBox(page, n = 1) {
  return page.$eval(`.annotation-layer[data-page="${n}"]`, (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
}

/** A mouse drag from one point to another, both relative to a page's editor layer. */
export async function dragOnLayer(page, from, to, { n = 1, steps = 8, shift = false } = {}) {
  const box = await layerBox(page, n);
  await page.mouse.move(box.x + from[0], box.y + from[1]);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.down();
  await page.mouse.move(box.x + to[0], box.y + to[1], { steps });
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
}

/** A drag of an element's centre (or of a point inside it) by dx, dy. */
export async function dragElement(page, selector, dx, dy, steps = 8) {
  const r = await page.$eval(selector, (e) => {
    const b = e.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  });
  await page.mouse.move(r.x, r.y);
  await page.mouse.down();
  await page.mouse.move(r.x + dx, r.y + dy, { steps });
  await page.mouse.up();
}

/** The marks shown on a page: kind, id and the hit box in layer pixels. */
export async function marks(page, n = 1) {
  return page.$$eval(`.annotation-layer[data-page="${n}"] .annotation-hit`, (els) =>
    els.map((e) => ({
      id: e.dataset.id,
      kind: e.dataset.kind,
      selected: e.classList.contains('selected'),
      left: parseFloat(e.style.left),
      top: parseFloat(e.style.top),
      width: parseFloat(e.style.width),
      height: parseFloat(e.style.height),
    })),
  );
}

export async function waitForMarks(page, count, n = 1) {
  await waitFor(page, ([c, p]) => document.querySelectorAll(`.annotation-layer[data-page="${p}"] .annotation-hit`).length === c, [count, n], `${count} marks on page ${n}`);
  await waitFor(page, () => !document.querySelector('.ribbon-tool:disabled[title="Hand"]'), undefined, 'the commit to end');
}

export const ribbonTool = (page, title) => page.click(`.zarvo-ribbon .ribbon-tool[title="${title}"]`);

/** Picks a ribbon tab by its label in the menu bar. */
export async function ribbonTab(page, name) {
  await page.click(`.menu-bar button:text-is("${name}")`).catch(async () => page.getByRole('tab', { name }).click());
}

/** The bytes sent with the n-th call of a save command. */
export async function savedBytes(page, command, n = 0) {
  await waitFor(page, ([c, i]) => window.__stub.invokes(c).length > i, [command, n], `${command} call ${n + 1}`);
  const b64 = await page.evaluate(([c, i]) => window.__stub.sentBytes(c, i), [command, n]);
  return Buffer.from(b64, 'base64');
}

/** Answers the flatten question. */
export async function answerFlatten(page, answer) {
  await page.waitForSelector('.flatten-save-dialog');
  await page.click(`.flatten-save-dialog button[data-answer=${answer}]`);
}

/** qpdf --check (with a password when given): its exit status and output. */
export function qpdfCheck(bytes, password) {
  return withTemp((dir) => {
    const file = join(dir, 'check.pdf');
    writeFileSync(file, bytes);
    const args = ['--check', ...(password !== undefined ? [`--password=${password}`] : []), file];
    const r = spawnSync('qpdf', args, { encoding: 'utf8' });
    return { status: r.status, output: `${r.stdout}${r.stderr}` };
  });
}

export function qpdfEncryption(bytes, password) {
  return withTemp((dir) => {
    const file = join(dir, 'enc.pdf');
    writeFileSync(file, bytes);
    const r = spawnSync('qpdf', ['--show-encryption', `--password=${password}`, file], { encoding: 'utf8' });
    return `${r.stdout}${r.stderr}`;
  });
}

/** The page rendered by poppler at 72 dpi (one pixel per point): width, height and an RGB reader. */
export function popplerPage(bytes, { page = 1, password } = {}) {
  return withTemp((dir) => {
    const file = join(dir, 'in.pdf');
    writeFileSync(file, bytes);
    const out = join(dir, 'out');
    execFileSync('pdftoppm', ['-r', '72', '-f', String(page), '-l', String(page), '-singlefile', ...(password ? ['-upw', password] : []), file, out]);
    const ppm = readFileSync(`${out}.ppm`);
    // P6 header: magic, width, height, maximum value, each followed by white space.
    const fields = [];
    let at = 0;
    while (fields.length < 4) {
      while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
      let start = at;
      while (!/\s/.test(String.fromCharCode(ppm[at]))) at++;
      fields.push(ppm.subarray(start, at).toString('latin1'));
    }
    at++;
    const [, w, h] = fields;
    const width = Number(w);
    const height = Number(h);
    const pixels = ppm.subarray(at);
    return {
      width,
      height,
      /** RGB at a point of default user space (y upwards). */
      at(x, y) {
        const px = Math.min(width - 1, Math.max(0, Math.round(x)));
        const py = Math.min(height - 1, Math.max(0, Math.round(height - y)));
        const i = (py * width + px) * 3;
        return [pixels[i], pixels[i + 1], pixels[i + 2]];
      },
    };
  });
}

/** The program's own marks in the bytes: rect and record of each Stamp with a hexadecimal ZarvoAnnotation. */
export async function storedMarks(bytes, pageIndex = 0) {
  const { PDFName, PDFHexString } = await import('pdf-lib');
  const doc = await PDFDocument.load(bytes, { updateMetadata: false });
  const annots = doc.getPages()[pageIndex].node.Annots();
  if (!annots) return [];
  return annots
    .asArray()
    .map((ref) => doc.context.lookup(ref))
    .filter((d) => d.lookup(PDFName.of('ZarvoAnnotation')) instanceof PDFHexString)
    .map((d) => ({
      rect: d.lookup(PDFName.of('Rect')).asArray().map((n) => n.asNumber()),
      record: JSON.parse(d.lookup(PDFName.of('ZarvoAnnotation')).decodeText()),
    }));
}

/**
 * The page-side blur check: compares the pixels of a blur mark's appearance with the page picture
 * under it. Runs in any engine (pass it to page.evaluate); answers the share of changed pixels and
 * the hard edges in both pictures. A blur the engine skipped looks just like the page under it.
 */
export function blurRegionCheck(pageNumber) {
  const layer = document.querySelector(`.annotation-layer[data-page="${pageNumber}"]`);
  const image = layer?.querySelector('img.annotation-permanent-appearance');
  const canvas = document.querySelector(`.page-stage[data-page="${pageNumber}"] canvas.pdf-canvas`);
  if (!layer || !image || !canvas) return null;
  const lb = layer.getBoundingClientRect();
  const ib = image.getBoundingClientRect();
  const cb = canvas.getBoundingClientRect();
  const w = Math.round(ib.width);
  const h = Math.round(ib.height);
  const draw = (source, sx, sy, sw, sh) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, w, h);
    ctx.drawImage(source, sx, sy, sw, sh, 0, 0, w, h);
    return ctx.getImageData(0, 0, w, h).data;
  };
  const blurred = draw(image, 0, 0, image.naturalWidth, image.naturalHeight);
  const kx = canvas.width / cb.width;
  const ky = canvas.height / cb.height;
  const original = draw(canvas, (ib.left - cb.left) * kx, (ib.top - cb.top) * ky, ib.width * kx, ib.height * ky);
  let changed = 0;
  let ink = 0;
  const edges = (p) => {
    let n = 0;
    for (let y = 0; y < h; y++) for (let x = 1; x < w; x++) if (Math.abs(p[(y * w + x) * 4] - p[(y * w + x - 1) * 4]) > 100) n++;
    return n;
  };
  for (let i = 0; i < original.length; i += 4) {
    if (original[i] < 128) ink++;
    if (Math.abs(original[i] - blurred[i]) > 24) changed++;
  }
  return { width: w, height: h, layerWidth: lb.width, ink, changed, edgesOriginal: edges(original), edgesBlurred: edges(blurred) };
}

/** The saved signatures in the page's local storage. */
export const storedSignatures = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('zarvo-signatures-v1') || '[]'));

export const KEPT_WORDS = ['Zarvo', 'PDFs', 'PDF', 'Windows', 'ZIP', 'Ctrl', 'Shift', 'Enter', 'Esc', 'Lab', 'English', 'KB', 'pt', 'Highlight', 'Note', 'Blur', 'YES', 'NO', 'CANCEL', 'MB', 'PNG', 'JPG'];
