// Compression in the tools host (images re-encoded by the browser's own codecs), cancelling a batch,
// and the outputs of a document opened with a password, which every tool encrypts again.

import { PDFDocument } from 'pdf-lib';
import { PDFDocument as SecurePDFDocument } from '@cantoo/pdf-lib';
import { assert, assertEqual, test, waitFor } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { callArgs, imageList, openTool, pageTexts, requiresPassword, sentBytes, sentFiles, shown, waitIdle } from './pageToolsHelpers.mjs';

/** A picture-like JPEG (a gradient with soft shapes) of the given size, made by the browser. */
async function makeJpeg(browser, width, height, seed = 1) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const b64 = await page.evaluate(
      async ([w, h, s]) => {
        const canvas = new OffscreenCanvas(w, h);
        const ctx = canvas.getContext('2d');
        const g = ctx.createLinearGradient(0, 0, w, h);
        g.addColorStop(0, `hsl(${(s * 67) % 360} 70% 40%)`);
        g.addColorStop(1, `hsl(${(s * 67 + 140) % 360} 60% 70%)`);
        ctx.fillStyle = g;
        ctx.fillRect(0, 0, w, h);
        let state = s;
        const random = () => ((state = (state * 1103515245 + 12345) >>> 0) >>> 8) / 16777216;
        for (let i = 0; i < 60; i++) {
          ctx.fillStyle = `hsla(${Math.floor(random() * 360)} 60% 55% / 0.5)`;
          ctx.beginPath();
          ctx.arc(random() * w, random() * h, (0.02 + random() * 0.15) * w, 0, Math.PI * 2);
          ctx.fill();
        }
        const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 });
        const bytes = new Uint8Array(await blob.arrayBuffer());
        let bin = '';
        for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(bin);
      },
      [width, height, seed],
    );
    return Buffer.from(b64, 'base64');
  } finally {
    await context.close();
  }
}

// The 4000 × 3000 picture is made once per run: drawing it is the slow part of these tests.
let bigJpeg = null;
function bigPicture(browser) {
  bigJpeg ??= makeJpeg(browser, 4000, 3000);
  return bigJpeg;
}

/** A PDF with one page per JPEG, each drawn over the whole page. */
async function photoPdf(jpegs) {
  const doc = await PDFDocument.create();
  for (const jpeg of jpegs) {
    const image = await doc.embedJpg(jpeg);
    doc.addPage([800, 600]).drawImage(image, { x: 0, y: 0, width: 800, height: 600 });
  }
  return doc.save();
}

/** A minimal PDF written by hand: nothing in it can get smaller. */
function tinyPdf() {
  const objects = ['<</Type/Catalog/Pages 2 0 R>>', '<</Type/Pages/Kids[3 0 R]/Count 1>>', '<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>'];
  let text = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((o, i) => {
    offsets.push(text.length);
    text += `${i + 1} 0 obj${o}endobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 4\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}trailer<</Size 4/Root 1 0 R>>\nstartxref\n${xref}\n%%EOF`;
  return Buffer.from(text, 'latin1');
}

const cards = `${shown} .compress-card`;
const states = (page) => page.$$eval(`${cards} .compress-state`, (els) => els.map((e) => e.className.replace('compress-state ', '')));

test('compress: a 4000 × 3000 photo page shrinks to 1600 × 1200 at "recommended", a file that cannot shrink is saved as it came', async ({ browser, origin }) => {
  const photo = await photoPdf([await bigPicture(browser)]);
  const tiny = tinyPdf();
  const page = await openTool(browser, origin, {
    files: { '/in/photo.pdf': photo, '/in/tiny.pdf': tiny },
    answers: { pick_pdf_paths: { value: ['/in/photo.pdf', '/in/tiny.pdf', '/in/photo.pdf', '/in/readme.txt'] }, save_split_pdfs: { value: '/out/Compressed PDFs' } },
    tool: 'compress',
  });
  await page.keyboard.press('Control+o');
  await waitIdle(page);
  assertEqual(await page.$$eval(cards, (els) => els.length), 2, 'two files listed (the repeated path dropped)');
  assertEqual(await page.textContent(`${shown} .merge-footer .merge-error`), 'Could not add these files: /in/readme.txt', 'a path without .pdf is refused');
  assert(await page.isDisabled(`${shown} .compress-save`), 'nothing to save before compressing');

  await page.click(`${shown} .compress-start`);
  await waitFor(page, (c) => Array.from(document.querySelectorAll(`${c} .compress-state`)).every((e) => /done|unchanged|error/.test(e.className)), cards, 'both compressed');
  await waitIdle(page);
  assertEqual(await states(page), ['done', 'unchanged'], 'states');
  assertEqual(await page.textContent(`${cards} >> nth=1 >> .compress-state`), 'No further reduction', 'unchanged text');
  assert(/^\d+% smaller$/.test(await page.textContent(`${cards} >> nth=0 >> .compress-state`)), 'reduction shown');
  assert((await page.textContent(`${shown} .compress-summary`)).includes('2 / 2 files completed'), 'batch result');

  await page.click(`${shown} .compress-save`);
  const files = await sentFiles(page, 'save_split_pdfs');
  assertEqual((await callArgs(page, 'save_split_pdfs')).folderName, 'Compressed PDFs', 'folder name');
  assertEqual(
    files.map((f) => f.name),
    ['photo-compressed.pdf', 'tiny-compressed.pdf'],
    'output names',
  );
  assert(files[0].bytes.length < photo.length, `smaller (${files[0].bytes.length} < ${photo.length})`);
  const images = imageList(files[0].bytes);
  assertEqual(
    images.map((i) => [i.width, i.height, i.color, i.enc]),
    [[1600, 1200, 'rgb', 'jpeg']],
    'the image downscaled to the level',
  );
  assert(Buffer.compare(files[1].bytes, tiny) === 0, 'the file that cannot shrink is saved as an exact copy');
  await page.waitForSelector(`${shown} .saved-result-line`);

  // The preview compares the original with the result.
  await page.click(`${cards} >> nth=0 >> .compress-open`);
  await page.waitForSelector(`${shown} .compress-preview .compress-canvas canvas`);
  await waitFor(page, (s) => !document.querySelector(`${s} .compress-view-switch button:nth-child(2)`).disabled, shown, 'the result opened');
  await page.click(`${shown} .compress-view-switch button:nth-child(2)`);
  await page.click(`${shown} .compress-view-toolbar button[title="Zoom in"]`);
  assertEqual(await page.textContent(`${shown} .compress-zoom`), '125%', 'zoom step');
  await page.waitForSelector(`${shown} .compress-preview .compress-canvas canvas`);
  await page.click(`${shown} .compress-view-toolbar button:text-is("Back to files")`);
  await page.waitForSelector(cards);

  // A new level clears the results.
  await page.click(`${shown} .compress-level input[value="low"]`);
  assertEqual(await states(page), ['waiting', 'waiting'], 'results cleared');
  assert(await page.isDisabled(`${shown} .compress-save`), 'save needs results again');
  assertEqual(page.errors, [], 'no page errors');
});

test('compress: a cancel during the second of three files keeps the first result and sends the others back to waiting', async ({ browser, origin }) => {
  const small = await makePdf(2, 'Text');
  const picture = await bigPicture(browser);
  const heavy = await photoPdf([picture, picture, picture, picture]);
  const page = await openTool(browser, origin, {
    files: { '/in/a.pdf': small, '/in/b.pdf': heavy, '/in/c.pdf': small },
    answers: { pick_pdf_paths: { value: ['/in/a.pdf', '/in/b.pdf', '/in/c.pdf'] } },
    tool: 'compress',
  });
  await page.keyboard.press('Control+o');
  await waitFor(page, (c) => document.querySelectorAll(c).length === 3, cards, 'three files');
  await waitIdle(page);
  // The browser's JPEG encodes are held until the cancel is in, so the second file is still being
  // compressed when it comes however slow the machine is (the small files hold no pictures).
  await page.evaluate(() => {
    const encode = OffscreenCanvas.prototype.convertToBlob;
    const held = new Promise((resolve) => (window.__releaseEncodes = resolve));
    window.__heldEncodes = 0;
    OffscreenCanvas.prototype.convertToBlob = function (...args) {
      window.__heldEncodes += 1;
      return held.then(() => encode.apply(this, args));
    };
  });
  await page.click(`${shown} .compress-start`);
  await waitFor(page, (c) => document.querySelectorAll(`${c} .compress-state`)[1]?.classList.contains('running') && window.__heldEncodes > 0, cards, 'the second file encoding');
  await page.click(`${shown} .compress-cancel`);
  await page.evaluate(() => window.__releaseEncodes());
  await waitIdle(page);
  const after = await states(page);
  assert(['done', 'unchanged'].includes(after[0]), `first keeps its result (${after[0]})`);
  assertEqual(after.slice(1), ['waiting', 'waiting'], 'second and third waiting');
  assert(await page.isDisabled(`${shown} .compress-save`), 'nothing to save');
  assert(!(await page.$(`${shown} .compress-cancel`)), 'Cancel gone');
  assertEqual(await page.textContent(`${shown} .merge-footer`).then((t) => t.includes('Error')), false, 'no message');
  assertEqual(page.errors, [], 'no page errors');
});

async function encryptedPdf(password, pages, label) {
  const doc = await SecurePDFDocument.load(await makePdf(pages, label));
  doc.encrypt({ userPassword: password, ownerPassword: `owner-${password}` });
  return doc.save();
}

/** Switches the tools host to another tool by its navigation button. */
async function switchTool(page, label, id) {
  await page.click(`.zarvo-tools-nav > button:text-is("${label}")`);
  await page.waitForSelector(`.merge-workspace [data-tool-screen="${id}"]:not([hidden])`);
}

test('password: split, merge, compress and reorder outputs of a document opened with a password need that password', async ({ browser, origin }) => {
  const secret = await encryptedPdf('s3cret', 2, 'Secret');
  const plain = await makePdf(1, 'Plain');
  const page = await openTool(browser, origin, {
    files: { '/d/secret.pdf': secret, '/d/plain.pdf': plain },
    answers: {
      pick_pdf_paths: { value: ['/d/plain.pdf'] },
      save_split_pdfs: { value: '/out/secret-split' },
      save_pdf_as: { value: '/out/x.pdf' },
    },
    document: '/d/secret.pdf',
    password: 's3cret',
    tool: 'split',
  });
  await waitFor(page, (s) => document.querySelectorAll(`${s} .split-page`).length === 2, shown, 'split loaded');
  await page.click(`${shown} .split-mode input[value="every"]`);
  await page.click(`${shown} .merge-save`);
  const parts = await sentFiles(page, 'save_split_pdfs');
  assertEqual(parts.length, 2, 'two parts');
  for (const part of parts) {
    assertEqual(requiresPassword(part.bytes), 0, `${part.name} needs a password`);
    assertEqual(pageTexts(part.bytes, 's3cret').length, 1, `${part.name} opens with it`);
  }

  await switchTool(page, 'Merge', 'merge');
  await page.click(`${shown} .tool-pick`);
  await waitFor(page, (s) => document.querySelectorAll(`${s} .merge-file`).length === 1, shown, 'plain.pdf added (Merge was not opened on the document)');
  await waitIdle(page);
  // The document joins through the dialog's path of the current document.
  await page.evaluate(() => window.__stub.setAnswer('pick_pdf_paths', { value: ['/d/secret.pdf'] }));
  await page.click(`${shown} .tool-pick`);
  await waitFor(page, (s) => document.querySelectorAll(`${s} .merge-file`).length === 2, shown, 'the document added');
  await waitIdle(page);
  await page.click(`${shown} .merge-save`);
  const merged = await sentBytes(page, 'save_pdf_as', 0);
  assertEqual(requiresPassword(merged), 0, 'the merged file needs a password');
  assertEqual(pageTexts(merged, 's3cret'), ['Plain 1', 'Secret 1', 'Secret 2'], 'merged content');
  await waitIdle(page);

  await switchTool(page, 'Compress PDF', 'compress');
  await waitFor(page, (s) => document.querySelectorAll(`${s} .compress-card`).length === 1, shown, 'the document listed');
  await waitIdle(page);
  await page.click(`${shown} .compress-start`);
  await waitFor(page, (s) => document.querySelector(`${s} .compress-state`)?.className.match(/done|unchanged/), shown, 'compressed');
  await waitIdle(page);
  await page.click(`${shown} .compress-save`);
  const compressed = await sentBytes(page, 'save_pdf_as', 1);
  assertEqual((await callArgs(page, 'save_pdf_as', 1)).suggestedName, 'secret-compressed.pdf', 'name');
  assertEqual(requiresPassword(compressed), 0, 'the compressed file needs a password');
  assertEqual(pageTexts(compressed, 's3cret'), ['Secret 1', 'Secret 2'], 'compressed content');
  await waitIdle(page);

  await switchTool(page, 'Reorder', 'reorder');
  await waitFor(page, (s) => document.querySelectorAll(`${s} .reorder-card`).length === 2, shown, 'reorder loaded');
  await page.click(`${shown} .merge-save`);
  const reordered = await sentBytes(page, 'save_pdf_as', 2);
  assertEqual(requiresPassword(reordered), 0, 'the reordered file needs a password');
  assertEqual(requiresPassword(Buffer.from(plain)), 2, 'a plain file needs none (the check itself works)');
  assertEqual(page.errors, [], 'no page errors');
});
