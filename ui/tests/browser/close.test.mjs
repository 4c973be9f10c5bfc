import { assert, assertEqual, calls, decidedPageCount, tabNames, test, toastText, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';

const session = (page) => page.evaluate(() => localStorage.getItem('zarvo-session-v1'));

async function start(open, paths, extra = {}) {
  const files = {};
  for (const p of paths) files[p] = await makePdf(3, p);
  const page = await open({ config: { files, answers: { take_pending_pdf_paths: { value: paths }, ...(extra.answers ?? {}) } } });
  await waitStarted(page);
  await waitForTabs(page, paths.length);
  await waitFor(page, () => localStorage.getItem('zarvo-session-v1') !== null, undefined, 'session written');
  return page;
}

async function makeModified(page) {
  await page.click('[data-ribbon-tab="Pages"]');
  await page.click('.ribbon-tool[title="Delete Pages"]');
  await page.click('.ribbon-tool[title="Delete Current Page"]');
  await waitFor(page, () => document.querySelector('.tab.active .tab-modified'), undefined, 'tab marked modified');
}

test('closing the window with one clean tab quits at once and removes the session', async ({ open }) => {
  const page = await start(open, ['/c/one.pdf']);
  await page.evaluate(() => window.__stub.requestClose());
  await waitFor(page, () => window.__stub.invokes('quit_zarvo_pdf').length === 1, undefined, 'quit');
  assert((await page.$('.modal-backdrop')) === null, 'no dialog');
  assertEqual(await session(page), null, 'session removed on quit');
});

test('closing the window with two tabs asks first; Cancel keeps everything, Close All quits', async ({ open }) => {
  const page = await start(open, ['/c/one.pdf', '/c/two.pdf']);
  await page.evaluate(() => window.__stub.requestClose());
  await page.waitForSelector('.close-all-dialog');
  assert((await page.textContent('.close-all-dialog')).includes('All open document tabs will be closed.'), 'dialog text');
  await page.click('.close-all-dialog >> text=Cancel');
  assertEqual(await tabNames(page), ['one.pdf', 'two.pdf'], 'tabs kept');
  assertEqual((await calls(page, 'quit_zarvo_pdf')).length, 0, 'no quit');
  await page.evaluate(() => window.__stub.requestClose());
  await page.click('.close-all-dialog >> text=Close All');
  await waitFor(page, () => window.__stub.invokes('quit_zarvo_pdf').length === 1, undefined, 'quit');
  assertEqual(await session(page), null, 'session removed');
});

test('closing the window with a modified tab asks to save; Cancel keeps it, Save writes it, a failed quit keeps the session', async ({ open }) => {
  const page = await start(open, ['/c/edited.pdf'], { answers: { quit_zarvo_pdf: { sequence: [{ error: 'EXIT_REFUSED' }, { value: null }] } } });
  await makeModified(page);
  await page.evaluate(() => window.__stub.requestClose());
  await page.waitForSelector('.save-changes-dialog');
  assert((await page.textContent('.save-changes-dialog')).includes('Save changes to edited.pdf before closing?'), 'question names the file');
  // A second close request while the question is open does nothing.
  await page.evaluate(() => window.__stub.requestClose());
  assertEqual(await page.$$eval('.save-changes-dialog', (d) => d.length), 1, 'one question');
  await page.click('.save-changes-dialog button:text-is("Cancel")');
  assertEqual(await tabNames(page), ['edited.pdf'], 'tab kept');
  assertEqual((await calls(page, 'quit_zarvo_pdf')).length, 0, 'no quit after Cancel');

  // Save: the document is written to its file, then the application quits; this quit fails.
  await page.evaluate(() => window.__stub.requestClose());
  await page.click('.save-changes-dialog button.primary');
  await waitFor(page, () => window.__stub.invokes('quit_zarvo_pdf').length === 1, undefined, 'quit asked');
  const saved = await calls(page, 'save_pdf_path');
  assertEqual(saved.length, 1, 'saved once');
  assertEqual(saved[0].args.path, '/c/edited.pdf', 'saved over its file');
  assertEqual(saved[0].args.bytes.head.slice(0, 5), '%PDF-', 'saved bytes are a PDF');
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent.startsWith('Unable to close the application: '), undefined, 'quit failure shown');
  assertEqual(await toastText(page), 'Unable to close the application: EXIT_REFUSED', 'failure text');
  const kept = JSON.parse(await session(page));
  assertEqual(kept.map((e) => e.path), ['/c/edited.pdf'], 'the session is written back after a failed quit');
  assert(!(await page.$('.tab-modified')), 'tab clean after the save');

  // Don't Save on a new change quits without writing.
  await makeModified(page);
  await page.evaluate(() => window.__stub.requestClose());
  await page.click(".save-changes-dialog button:text-is(\"Don't Save\")");
  await waitFor(page, () => window.__stub.invokes('quit_zarvo_pdf').length === 2, undefined, 'second quit');
  assertEqual((await calls(page, 'save_pdf_path')).length, 1, 'no second save');
});

test('undo and redo restore the document states of a page deletion', async ({ open }) => {
  const page = await start(open, ['/c/undo.pdf']);
  const count = () => decidedPageCount(page);
  assertEqual(await count(), '/ 3', 'three pages');
  await makeModified(page);
  await waitFor(page, () => document.querySelector('.workspace .doc-controls .page-count').textContent === '/ 2', undefined, 'two pages');
  assertEqual(await toastText(page), 'Document changed in memory. Use Save As to save a copy.', 'announced');
  await page.click('.doc-control-right [title="Undo"]');
  await waitFor(page, () => document.querySelector('.workspace .doc-controls .page-count').textContent === '/ 3', undefined, 'undo back to three');
  assert(await page.isEnabled('.doc-control-right [title="Redo"]'), 'redo available');
  await page.click('.doc-control-right [title="Redo"]');
  await waitFor(page, () => document.querySelector('.workspace .doc-controls .page-count').textContent === '/ 2', undefined, 'redo to two');
  assert(await page.isDisabled('.doc-control-right [title="Redo"]'), 'redo stack used up');
});
