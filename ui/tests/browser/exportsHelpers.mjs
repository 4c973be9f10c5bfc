// Helpers of the export and image conversion browser tests: fixtures, the way to each screen, the
// bytes the page saved, and the outside tools that read them back.

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { waitFor, waitStarted } from './harness.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const readOffice = join(here, '../exports/readOffice.py');
// Debian's interpreter, which has python3-docx and python3-openpyxl (not one on a user's PATH).
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

export const TABLE_ROWS = [
  ['Item', 'Amount'],
  ['Apples', '1,234.50'],
  ['Pears', '-7'],
  ['Code', '007'],
  ['Serial', '1234567890123456'],
];

/** An A4 portrait page with a heading and a two-column table, then a landscape A4 page with one line. */
export async function tablePdf() {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const first = doc.addPage([595.28, 841.89]);
  first.drawText('Quarterly sales report', { x: 50, y: 780, size: 16, font });
  TABLE_ROWS.forEach(([name, value], i) => {
    first.drawText(name, { x: 50, y: 730 - i * 22, size: 11, font });
    first.drawText(value, { x: 320, y: 730 - i * 22, size: 11, font });
  });
  const second = doc.addPage([841.89, 595.28]);
  second.drawText('Landscape page', { x: 50, y: 520, size: 14, font });
  return doc.save();
}

/** A page without any text (a filled box). */
export async function blankPdf() {
  const doc = await PDFDocument.create();
  doc.addPage([300, 400]).drawRectangle({ x: 50, y: 50, width: 100, height: 100 });
  return doc.save();
}

/** Opens the tools host on Lock PDF from Home, then (when given) the converter menu entry of the "from" group at that position. */
export async function openExportScreen(page, fromPosition) {
  // These tests run LibreOffice, qpdf and 300 dpi renders beside each other: clicks may wait for a
  // busy screen longer than usual.
  page.setDefaultTimeout(90000);
  await waitStarted(page);
  if (!(await page.isVisible('.merge-workspace:not([hidden])'))) {
    await page.click('.home .zarvo-tool-card[data-tool-id="lock"]');
    await page.waitForSelector('.merge-workspace:not([hidden]) .export-screen');
  } else if (fromPosition === undefined) {
    // Lock PDF is the fifth tool of the navigation bar, after the Home button.
    await page.click('.zarvo-tools-nav > button:nth-of-type(6)');
  }
  if (fromPosition !== undefined) {
    await page.click('.converter-button');
    await page.click(`.converter-menu .converter-group:nth-of-type(2) button:nth-of-type(${fromPosition})`);
  }
  await page.waitForSelector('.tool-screen:not([hidden]) .export-screen');
}

/** Positions of the export kinds in the "Convert from PDF" group. */
export const FROM = { images: 1, word: 2, excel: 3, powerpoint: 4, pdfa: 5 };

export const shown = '.tool-screen:not([hidden]) ';

export async function addFromDialog(page, count) {
  await page.click(`${shown}.export-add`);
  await waitFor(page, (n) => document.querySelectorAll('.tool-screen:not([hidden]) .export-card:not(.waiting)').length === n, count, `${count} cards`);
}

export async function cardStates(page) {
  return page.$$eval(`${shown}.export-card`, (els) => els.map((e) => e.dataset.state));
}

/** Base64 of the bytes sent with the n-th call of a command, as a Buffer. */
export async function sentBytes(page, name, n = 0) {
  const b64 = await page.evaluate(([c, i]) => window.__stub.sentBytes(c, i), [name, n]);
  return b64 ? Buffer.from(b64, 'base64') : null;
}

export async function sentFiles(page, name, n = 0) {
  const files = await page.evaluate(([c, i]) => window.__stub.sentFiles(c, i), [name, n]);
  return files ? files.map((f) => ({ name: f.name, bytes: f.bytes ? Buffer.from(f.bytes, 'base64') : null })) : null;
}

/** A temporary folder removed by the returned function. */
export function tempFolder(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

export function readBack(kind, file) {
  return JSON.parse(execFileSync(PYTHON, [readOffice, kind, file], { encoding: 'utf8' }));
}

/** Converts the files to PDF with the real LibreOffice (a private profile); answers each PDF's page count. */
export function libreOfficeToPdf(files, dir) {
  const profile = join(dir, 'lo-profile');
  const result = spawnSync(
    'soffice',
    [`-env:UserInstallation=file://${profile}`, '--headless', '--norestore', '--convert-to', 'pdf', '--outdir', join(dir, 'lo-out'), ...files],
    { encoding: 'utf8', timeout: 180000 },
  );
  if (result.status !== 0) throw new Error(`LibreOffice failed (${result.status}): ${result.stderr}`);
  return files.map((f) => {
    const stem = f.slice(f.lastIndexOf('/') + 1).replace(/\.[^.]+$/, '');
    const pdf = join(dir, 'lo-out', `${stem}.pdf`);
    if (!existsSync(pdf)) throw new Error(`LibreOffice wrote no PDF for ${f}: ${result.stdout} ${result.stderr}`);
    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
    return Number(/Pages:\s+(\d+)/.exec(info)[1]);
  });
}

export function writeTemp(dir, name, bytes) {
  const file = join(dir, name);
  writeFileSync(file, bytes);
  return file;
}

export { readFileSync };
