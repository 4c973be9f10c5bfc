// Split and Merge in the tools host, driven through the shell stub; outputs read with pdftotext and qpdf.

import { assert, assertEqual, test, waitFor } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { callArgs, openTool, pageTexts, qpdfCheck, qpdfPages, sentBytes, sentFiles, shown, waitIdle } from './pageToolsHelpers.mjs';

const previewNames = (page) => page.$$eval(`${shown} .split-output-name`, (els) => els.map((e) => e.textContent));

test('split: a three-page split goes into a new folder, a one-file plan through the save dialog, in the order typed', async ({ browser, origin }) => {
  const doc = await makePdf(3, 'Report');
  const single = await makePdf(1, 'Single');
  const page = await openTool(browser, origin, {
    files: { '/docs/a:b.pdf': doc, '/docs/one.pdf': single },
    answers: {
      save_split_pdfs: { value: '/out/a_b-split' },
      save_pdf_as: { value: '/out/a_b-selected.pdf' },
      open_result_folder: { value: null },
      pick_pdf_paths: { value: ['/docs/one.pdf'] },
    },
    document: '/docs/a:b.pdf',
    tool: 'split',
  });
  await waitFor(page, (s) => document.querySelectorAll(`${s} .split-page canvas`).length === 3, shown, 'three thumbnails');
  assertEqual(await previewNames(page), ['a_b-selected.pdf'], 'starts with every page selected into one file');

  // Every page: three files into a new folder named after the document.
  await page.click(`${shown} .split-mode input[value="every"]`);
  assertEqual(await previewNames(page), ['a_b-page-1.pdf', 'a_b-page-2.pdf', 'a_b-page-3.pdf'], 'one file per page');
  await page.click(`${shown} .merge-save`);
  const files = await sentFiles(page, 'save_split_pdfs');
  assertEqual((await callArgs(page, 'save_split_pdfs')).folderName, 'a:b-split', 'folder name');
  assertEqual(
    files.map((f) => [f.name, pageTexts(f.bytes)]),
    [
      ['a_b-page-1.pdf', ['Report 1']],
      ['a_b-page-2.pdf', ['Report 2']],
      ['a_b-page-3.pdf', ['Report 3']],
    ],
    'each file holds its page',
  );
  assertEqual(qpdfPages(files[0].bytes).producer, 'Zarvo PDF', 'producer');
  await page.waitForSelector(`${shown} .saved-result-line`);
  assertEqual(await page.textContent(`${shown} .result-folder-link`), '/out/a_b-split', 'the new folder is shown');
  assertEqual((await page.evaluate(() => window.__stub.invokes('save_pdf_as'))).length, 0, 'no save dialog for several files');

  // Selected pages in the order typed, a page typed twice saved twice: one file through save_pdf_as.
  await page.click(`${shown} .split-mode input[value="selected"]`);
  await page.fill(`${shown} .split-field input`, '3,1,3');
  assertEqual(await page.$$eval(`${shown} .split-page.selected`, (els) => els.map((e) => e.dataset.page)), ['1', '3'], 'selected pages marked');
  await page.keyboard.press('Control+s');
  const selected = await sentBytes(page, 'save_pdf_as');
  const args = await callArgs(page, 'save_pdf_as');
  assertEqual([args.suggestedName, args.protectedPaths], ['a_b-selected.pdf', ['/docs/a:b.pdf']], 'name and the protected source');
  assertEqual(pageTexts(selected), ['Report 3', 'Report 1', 'Report 3'], 'pages in the order typed');
  assertEqual(qpdfCheck(selected).status, 0, 'qpdf accepts the file');
  await page.waitForSelector(`${shown} .saved-result-line`);
  assertEqual(await page.textContent(`${shown} .result-folder-link`), '/out', 'the saved file shows its folder');
  await page.click(`${shown} .result-folder-link`);
  await waitFor(page, () => window.__stub.invokes('open_result_folder').length === 1, undefined, 'folder opened');
  assertEqual((await callArgs(page, 'open_result_folder')).path, '/out', 'the folder is opened');

  // Clicking pages edits the selection; ranges with a blank row or none are refused.
  await page.click(`${shown} .split-page[data-page="3"]`);
  assertEqual(await page.inputValue(`${shown} .split-field input`), '1', 'every occurrence of a clicked page leaves');
  await page.click(`${shown} .split-page[data-page="2"]`);
  assertEqual(await page.inputValue(`${shown} .split-field input`), '1,2', 'another page is appended');
  await page.click(`${shown} .split-mode input[value="ranges"]`);
  await page.click(`${shown} .split-ranges > button`);
  assertEqual(await page.textContent(`${shown} .split-results .merge-error`), 'Choose at least one page.', 'blank range');
  assert(await page.isDisabled(`${shown} .merge-save`), 'saving disabled with a plan error');
  await page.click(`${shown} .split-range button >> nth=1`);
  await page.click(`${shown} .split-range button >> nth=0`);
  assertEqual(await page.textContent(`${shown} .split-results .merge-error`), 'Add at least one range.', 'no range');

  // Another document from the dialog: a one-page "every" split goes through the save dialog.
  await page.click(`${shown} .tool-pick`);
  await waitFor(page, (s) => document.querySelector(`${s} .tool-document-name`)?.textContent === 'one.pdf', shown, 'the picked PDF loaded');
  await waitIdle(page);
  assertEqual(await page.inputValue(`${shown} .split-field input`), '1', 'settings reset for a new document');
  await page.click(`${shown} .split-mode input[value="every"]`);
  await page.click(`${shown} .merge-save`);
  const onePage = await sentBytes(page, 'save_pdf_as', 1);
  assertEqual((await callArgs(page, 'save_pdf_as', 1)).suggestedName, 'one-page-1.pdf', 'one-page split name');
  assertEqual(pageTexts(onePage), ['Single 1'], 'one-page split content');
  assertEqual((await page.evaluate(() => window.__stub.invokes('save_split_pdfs'))).length, 1, 'no folder for one file');
  assertEqual(page.errors, [], 'no page errors');
});

/** Drags the card at one index onto the card at another, moving in steps as a hand would. */
async function dragCard(page, cards, from, to) {
  const boxes = await page.$$eval(cards, (els) => els.map((e) => e.getBoundingClientRect()).map((r) => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 })));
  await page.mouse.move(boxes[from].x, boxes[from].y);
  await page.mouse.down();
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(boxes[from].x + ((boxes[to].x - boxes[from].x) * i) / steps, boxes[from].y + ((boxes[to].y - boxes[from].y) * i) / steps);
  }
  await page.mouse.up();
}
export { dragCard };

test('merge: the current document, files from the dialog, a turn and a drag give the merged order; inputs are protected', async ({ browser, origin }) => {
  const a = await makePdf(2, 'Alpha');
  const b = await makePdf(1, 'Beta');
  const c = await makePdf(3, 'Gamma');
  const page = await openTool(browser, origin, {
    files: { '/d/a.pdf': a, '/d/b.pdf': b, '/d/c.pdf': c },
    answers: { pick_pdf_paths: { value: ['/d/b.pdf', '/d/c.pdf', '/d/notes.txt', '/d/missing.pdf', '/d/a.pdf'] }, save_pdf_as: { value: '/out/merged.pdf' } },
    document: '/d/a.pdf',
    tool: 'merge',
  });
  const rows = `${shown} .merge-file`;
  const names = () => page.$$eval(`${rows} .merge-file-name`, (els) => els.map((e) => e.textContent));
  await waitFor(page, (r) => document.querySelectorAll(r).length === 1, rows, 'the current document listed');
  await page.keyboard.press('Control+o');
  await waitFor(page, (r) => document.querySelectorAll(r).length === 3, rows, 'two files added');
  await waitIdle(page);
  assertEqual(await names(page), ['a.pdf', 'b.pdf', 'c.pdf'], 'the current document is not added twice');
  assertEqual(await page.textContent(`${shown} .merge-footer .merge-error`), 'Could not add these files: /d/notes.txt, /d/missing.pdf', 'refused and unreadable paths');
  assertEqual(await page.textContent(`${shown} .tool-counts`), '3 files · 6 pages', 'counts');

  await page.click(`${rows} >> nth=1 >> button[title="Rotate file clockwise"]`);
  await dragCard(page, rows, 2, 0);
  await waitFor(page, (r) => document.querySelector(`${r} .merge-file-name`)?.textContent === 'c.pdf', rows, 'c.pdf dragged to the front');
  assertEqual(await names(page), ['c.pdf', 'a.pdf', 'b.pdf'], 'order after the drag');
  assert(!(await page.$('.merge-drag-ghost')), 'the ghost is gone');

  await page.click(`${shown} .merge-save`);
  const merged = await sentBytes(page, 'save_pdf_as');
  const args = await callArgs(page, 'save_pdf_as');
  assert(/^merged_\d{12}\.pdf$/.test(args.suggestedName), `suggested name ${args.suggestedName}`);
  assertEqual(args.protectedPaths, ['/d/c.pdf', '/d/a.pdf', '/d/b.pdf'], 'every input is protected');
  assertEqual(pageTexts(merged), ['Gamma 1', 'Gamma 2', 'Gamma 3', 'Alpha 1', 'Alpha 2', 'Beta 1'], 'merged order');
  const info = qpdfPages(merged);
  assertEqual(info.rotations, [0, 0, 0, 0, 0, 90], 'the turned file is turned');
  assertEqual([info.producer, info.creator], ['Zarvo PDF', 'Zarvo PDF'], 'producer and creator');
  await page.waitForSelector(`${shown} .saved-result-line`);

  // A refusal of the back-end is shown after "Merge failed: "; removing rows updates the counts.
  await page.evaluate(() => window.__stub.setAnswer('save_pdf_as', { error: 'Choose a different output file. Merge cannot overwrite an input PDF.' }));
  await page.click(`${shown} .merge-save`);
  await waitFor(page, (s) => document.querySelector(`${s} .merge-footer .merge-error`)?.textContent.startsWith('Merge failed: '), shown, 'failure shown');
  assertEqual(await page.textContent(`${shown} .merge-footer .merge-error`), 'Merge failed: Choose a different output file. Merge cannot overwrite an input PDF.', 'message');
  await page.click(`${rows} >> nth=0 >> button[title="Remove file"]`);
  await page.click(`${rows} >> nth=0 >> button[title="Remove file"]`);
  assertEqual(await page.textContent(`${shown} .tool-counts`), '1 file · 1 page', 'singular counts');
  assert(await page.isDisabled(`${shown} .merge-save`), 'one file cannot be merged');
  assertEqual(page.errors, [], 'no page errors');
});
