// Opening documents in the viewer: the open-password prompt and its queue, a damaged file that opens
// repaired, a file with only an owner password that can be changed and saved, and a file that only
// pdf.js can read; text in a font the file does not embed.

import { PDFDocument, PDFName, PDFPageTree } from 'pdf-lib';
import { assert, assertEqual, calls, tabNames, test, toastText, waitFor, waitForTabs } from './harness.mjs';
import { inkShare, openPaths, openViewer, waitForPageCanvas } from './viewerHelpers.mjs';
import { makeDamagedPdf, makePdfLibUnreadable, makeTextPdf, makeUnembeddedFontPdf, qpdfCheck, qpdfEncrypt, qpdfEncryption, qpdfIsEncrypted, qpdfPageRotations } from './viewerFixtures.mjs';

const promptName = (page) => page.$eval('.password-open-dialog p', (p) => p.textContent);

test('viewer: passwords are asked one file at a time; a wrong or empty password asks again; cancel opens nothing', async ({ browser, origin }) => {
  const plain = await makeTextPdf([['Secret one'], ['Secret two']]);
  const files = {
    '/s/first.pdf': qpdfEncrypt(plain, 'alpha', 'owner-a'),
    '/s/second.pdf': qpdfEncrypt(plain, 'beta', 'owner-b'),
  };
  const page = await openViewer(browser, origin, { config: { files } });
  try {
    await openPaths(page, ['/s/first.pdf', '/s/second.pdf']);
    await page.waitForSelector('.password-open-dialog');
    assertEqual(await promptName(page), 'first.pdf', 'the first file is asked for first');
    assertEqual(await page.$$eval('.password-open-dialog', (d) => d.length), 1, 'one prompt at a time');
    assert(await page.$eval('input[name=open-password]', (i) => document.activeElement === i && i.type === 'password'), 'field focused, characters hidden');

    // An empty password is tried like any other.
    await page.press('input[name=open-password]', 'Enter');
    await page.waitForSelector('.password-open-dialog [role=alert]');
    assertEqual(await page.textContent('.password-open-dialog [role=alert]'), 'Incorrect password. Try again.', 'empty password refused');
    await page.fill('input[name=open-password]', 'wrong');
    await page.click('.password-show input');
    assertEqual(await page.$eval('input[name=open-password]', (i) => i.type), 'text', 'Show password reveals the text');
    await page.click('.password-open-dialog button[type=submit]');
    await waitFor(page, () => document.querySelector('input[name=open-password]')?.value === '', undefined, 'asked again with an empty field');
    assertEqual(await page.$eval('input[name=open-password]', (i) => i.type), 'password', 'hidden again');
    assertEqual(await page.textContent('.password-open-dialog [role=alert]'), 'Incorrect password. Try again.', 'wrong password refused');
    await page.fill('input[name=open-password]', 'alpha');
    await page.press('input[name=open-password]', 'Enter');
    await waitForTabs(page, 1);

    // The second file is asked for only now; Escape cancels it and nothing more opens.
    await waitFor(page, () => document.querySelector('.password-open-dialog p')?.textContent === 'second.pdf', undefined, 'the second prompt');
    await page.keyboard.press('Escape');
    await waitFor(page, () => !document.querySelector('.password-open-dialog'), undefined, 'prompt closed');
    await waitForPageCanvas(page, 1);
    assertEqual(await tabNames(page), ['first.pdf'], 'only the first file opened');
    assertEqual(await toastText(page), '', 'a cancel reports nothing');
    assert((await inkShare(page, '.page-stage[data-page="1"] canvas.pdf-canvas')).ink > 10, 'the decrypted page is drawn');
  } finally {
    await page.closeContext();
  }
});

test('viewer: a damaged file opens from its repaired copy, marked recovered', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { files: { '/d/broken.pdf': await makeDamagedPdf(3) } } });
  try {
    await openPaths(page, ['/d/broken.pdf']);
    await waitForTabs(page, 1);
    assertEqual(await toastText(page), 'PDF recovered automatically in memory. Use Save As to save a repaired copy.', 'recovery announced');
    assert(await page.$('.tab.active .tab-modified'), 'the tab counts as changed');
    assertEqual(await page.textContent('.doc-controls .page-count'), '/ 3', 'all pages kept');
    await waitForPageCanvas(page, 1);
    assert((await inkShare(page, '.page-stage[data-page="1"] canvas.pdf-canvas')).ink > 10, 'page drawn');
  } finally {
    await page.closeContext();
  }
});

/** Two pages of text whose page tree refers back into itself: page 2 sits under a node that lists the root before it. */
async function makeLoopedPageTree() {
  const doc = await PDFDocument.load(await makeTextPdf([['Loop one'], ['Loop two']], { objectStreams: false }));
  const { context } = doc;
  const rootRef = doc.catalog.get(PDFName.of('Pages'));
  const [first, second] = doc.getPages();
  const inner = PDFPageTree.withContext(context, rootRef);
  const innerRef = context.register(inner);
  inner.set(PDFName.of('Kids'), context.obj([rootRef, second.ref]));
  inner.set(PDFName.of('Count'), context.obj(1));
  second.node.set(PDFName.of('Parent'), innerRef);
  context.lookup(rootRef).set(PDFName.of('Kids'), context.obj([first.ref, innerRef]));
  return doc.save({ addDefaultPage: false, useObjectStreams: false });
}

test('viewer: a page tree that refers back into itself opens repaired with the pages it reaches', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { files: { '/d/looped.pdf': await makeLoopedPageTree() } } });
  try {
    await openPaths(page, ['/d/looped.pdf']);
    await waitForTabs(page, 1);
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent.startsWith('PDF recovered automatically in memory.'), undefined, 'the repair announced');
    // The tree is decided while the file opens: the tab takes the repaired copy, and no page of the
    // document it replaced asks for a repair of its own.
    assertEqual(await toastText(page), 'PDF recovered automatically in memory. Use Save As to save a repaired copy.', 'the repaired copy opened');
    assertEqual(await page.textContent('.doc-controls .page-count'), '/ 2', 'both pages kept');
    for (const n of [1, 2]) {
      await waitFor(page, (k) => document.querySelector(`.thumb[data-page="${k}"] canvas.thumb-canvas`), n, `thumbnail ${n} drawn`);
    }
    await page.click('.thumb[data-page="2"]');
    await waitForPageCanvas(page, 2);
    assert((await inkShare(page, '.page-stage[data-page="2"] canvas.pdf-canvas')).ink > 10, 'page 2 drawn');
    assertEqual(await page.$$eval('.render-error', (e) => e.length), 0, 'no page or thumbnail fails');
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});

test('viewer: a file with only an owner password opens without a prompt, can be rotated and saved, and keeps its protection', async ({ browser, origin }) => {
  const plain = await makeTextPdf([['Owner one'], ['Owner two'], ['Owner three']]);
  const locked = qpdfEncrypt(plain, '', 'owner-secret', ['--print=low', '--modify=form', '--extract=n']);
  assert(qpdfIsEncrypted(locked), 'the fixture is encrypted');
  const granted = qpdfEncryption(locked).permissions;
  assert(granted.includes('print low resolution: allowed') && granted.includes('modify annotations: not allowed'), `the fixture's permissions: ${granted}`);
  const page = await openViewer(browser, origin, { config: { files: { '/o/locked.pdf': locked } } });
  try {
    await openPaths(page, ['/o/locked.pdf']);
    await waitForTabs(page, 1);
    assert(!(await page.$('.password-open-dialog')), 'no prompt');
    await waitForPageCanvas(page, 1);
    await page.click('[data-ribbon-tab="View"]');
    await page.click('.ribbon-tool[title="Rotate Right"]');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Rotated 1 page(s). Save to keep changes.', undefined, 'rotated');
    await page.keyboard.press('Control+s');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Saved: /o/locked.pdf', undefined, 'saved');
    assertEqual((await calls(page, 'save_pdf_path')).length, 1, 'one save');
    const written = Buffer.from(await page.evaluate(() => window.__stub.sentBytes('save_pdf_path')), 'base64');
    const check = qpdfCheck(written);
    assertEqual(check.status, 0, `qpdf --check: ${check.output}`);
    assertEqual(qpdfPageRotations(written), [90, 0, 0], 'page 1 turned right');
    // The saved file is protected as the opened one was: it opens without a password, is encrypted
    // with AES-256 and grants the same permissions.
    const saved = qpdfEncryption(written);
    assertEqual(saved.status, 0, `qpdf --show-encryption: ${saved.lines.join(' / ')}`);
    assert(saved.lines.includes('R = 6') && saved.lines.includes('User password = '), `encrypted again, empty user password: ${saved.lines.join(' / ')}`);
    assertEqual(saved.permissions, granted, 'the same permissions');
  } finally {
    await page.closeContext();
  }
});

test('viewer: a file pdf-lib cannot read is drawn by pdf.js with its foreign stamp and saved as it is', async ({ browser, origin }) => {
  const bytes = await makePdfLibUnreadable();
  const page = await openViewer(browser, origin, { config: { files: { '/u/odd.pdf': bytes }, answers: { save_pdf_as: { value: '/u/odd-copy.pdf' } } } });
  try {
    await openPaths(page, ['/u/odd.pdf']);
    await waitForTabs(page, 1);
    await waitFor(page, () => document.querySelector('.page-stage[data-page="1"]')?.querySelector('canvas.pdf-canvas[data-renderer], .render-error'), undefined, 'page 1 drawn or failed');
    assert(!(await page.$('.render-error')), 'no render failure');
    const blue = await page.$eval('.page-stage[data-page="1"] canvas.pdf-canvas', (canvas) => {
      const [r, g, b] = canvas.getContext('2d').getImageData(Math.round(canvas.width * 0.225), Math.round(canvas.height * (230 / 300)), 1, 1).data;
      return { r, g, b };
    });
    assert(blue.b > 200 && blue.r < 60 && blue.g < 60, `the stamp's appearance is drawn: ${JSON.stringify(blue)}`);
    await page.click('button[title="Save As"]');
    await waitFor(page, () => window.__stub.invokes('save_pdf_as').length === 1, undefined, 'Save As');
    const written = Buffer.from(await page.evaluate(() => window.__stub.sentBytes('save_pdf_as')), 'base64');
    assert(written.equals(bytes), 'the bytes are saved unchanged');
    assert(!(await page.$('.flatten-save-dialog')), 'no flatten question for a file without marks of ours');
  } finally {
    await page.closeContext();
  }
});

test('viewer: text in a font the file names but does not embed is drawn with a font of the system', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { files: { '/f/unembedded.pdf': await makeUnembeddedFontPdf() } } });
  try {
    await openPaths(page, ['/f/unembedded.pdf']);
    await waitForPageCanvas(page, 1);
    const { share } = await inkShare(page, '.page-stage[data-page="1"] canvas.pdf-canvas');
    // The line of large letters covers a few per cent of the page; a page without them is white.
    assert(share > 0.01, `the text is drawn (ink share ${share})`);
  } finally {
    await page.closeContext();
  }
});
