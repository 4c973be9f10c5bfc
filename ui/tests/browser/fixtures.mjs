// PDF fixtures made at test time.

import { PDFDocument, StandardFonts } from 'pdf-lib';
import { PDFDocument as SecurePDFDocument } from '@cantoo/pdf-lib';
import { readFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';

/** A document of the given number of pages, each saying its label and page number. */
export async function makePdf(pages = 1, label = 'Fixture') {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= pages; i++) {
    const page = doc.addPage([300, 400]);
    page.drawText(`${label} ${i}`, { x: 40, y: 340, size: 18, font });
  }
  return doc.save();
}

/** A document that opens only with the password. */
export async function makeEncryptedPdf(password, pages = 2) {
  const doc = await SecurePDFDocument.load(await makePdf(pages, 'Secret'));
  doc.encrypt({ userPassword: password, ownerPassword: 'owner-' + password });
  return doc.save();
}

/**
 * The shared corpus: ../shared/corpus beside the repository (CI clones the repository with shared/
 * next to it), or the shared folder named by ZARVO_SHARED_DIR.
 */
export function corpusDir() {
  const repoRoot = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../..');
  const shared = process.env.ZARVO_SHARED_DIR ? resolve(process.env.ZARVO_SHARED_DIR) : resolve(repoRoot, '../shared');
  const dir = resolve(shared, 'corpus/pdfjs');
  return existsSync(dir) ? dir : null;
}

/**
 * The corpus folder for a test that sweeps it. Without the corpus the sweep is skipped with a note,
 * except under CI=true, where a missing corpus fails the test: a sweep that silently covers
 * nothing must not pass there.
 */
export function corpusForSweep() {
  const dir = corpusDir();
  if (dir) return dir;
  const where = process.env.ZARVO_SHARED_DIR ? `${process.env.ZARVO_SHARED_DIR}/corpus/pdfjs` : '../shared/corpus/pdfjs beside the repository';
  if (process.env.CI === 'true') throw new Error(`the corpus is missing (${where}); CI needs it`);
  console.log(`      (corpus not found: ${where}; skipped)`);
  return null;
}

export function corpusFile(name) {
  const dir = corpusDir();
  return dir && existsSync(resolve(dir, name)) ? readFileSync(resolve(dir, name)) : null;
}
