import { activeTabName, assert, assertEqual, calls, tabNames, test, toastText, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';

test('the open dialog opens the chosen files; a cancel opens nothing; a failure is reported', async ({ open }) => {
  const pdf = await makePdf(2, 'P');
  const page = await open({
    config: {
      files: { '/p/one.pdf': pdf, '/p/two.pdf': pdf },
      answers: { pick_pdf_paths: { sequence: [{ value: [] }, { error: 'dialog broke' }, { value: ['/p/one.pdf', '/p/two.pdf'] }] } },
    },
  });
  await waitStarted(page);
  await page.keyboard.press('Control+o');
  await waitFor(page, () => window.__stub.invokes('pick_pdf_paths').length === 1, undefined, 'dialog asked');
  assert(await page.isVisible('.home'), 'cancel: still Home');
  await page.click('.open-primary');
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Unable to open the file picker.', undefined, 'failure notice');
  await page.click('.file-menu-anchor > button');
  await page.click('[data-menu-id="open"]');
  await waitForTabs(page, 2);
  assertEqual(await tabNames(page), ['one.pdf', 'two.pdf'], 'opened in order');
  assertEqual(await activeTabName(page), 'two.pdf', 'last opened is active');
});

test('the tool host opens with or without a document, keeps its own keys and leads back to the document', async ({ open }) => {
  const pdf = await makePdf(2, 'T');
  const page = await open({ config: { files: { '/p/doc.pdf': pdf }, answers: { pick_pdf_paths: { value: ['/p/doc.pdf'] } } } });
  await waitStarted(page);
  // Merge needs no document: the ribbon's tool strip opens the tool host without a source.
  await page.click('[data-ribbon-tab="Pages"]');
  await page.click('.fixed-tools .zarvo-tool-card[data-tool-id="merge"]');
  await page.waitForSelector('.merge-workspace:not([hidden])');
  assert(!(await page.isVisible('.tool-back-button')), 'no way back to a document');
  assert(await page.isHidden('.menu-bar'), 'menu bar hidden under the tool host');
  await page.keyboard.press('Control+s');
  await page.keyboard.press('Control+w');
  await waitFor(page, () => document.querySelector('.merge-workspace').hidden, undefined, 'Ctrl+W hides the tool host');
  assertEqual((await calls(page, 'save_pdf_path')).length + (await calls(page, 'save_pdf_as')).length, 0, 'Ctrl+S in the tool host saves no document');
  // Split with a document: the tool host receives it and Back returns to it.
  await page.keyboard.press('Control+o');
  await waitForTabs(page, 1);
  await page.click('[data-ribbon-tab="Pages"]');
  await page.click('.ribbon-tool[title="Split"]');
  await page.waitForSelector('.merge-workspace:not([hidden]) .tool-screen:not([hidden]) .tool-back-button');
  assertEqual(await page.textContent('.tool-source-name'), 'doc.pdf', 'source handed over');
  await page.click('.tool-screen:not([hidden]) .tool-back-button');
  await waitFor(page, () => document.querySelector('.merge-workspace').hidden && document.querySelector('.tab.active'), undefined, 'back to the document');
  assertEqual(await page.textContent('[data-ribbon-tab].selected'), 'Home', 'ribbon tab Home after Back');
  assertEqual(await toastText(page), '', 'no notice');
});

test('busy: while a save runs, the close request and a second save are refused', async ({ open }) => {
  const pdf = await makePdf(3, 'B');
  const page = await open({ config: { files: { '/p/b.pdf': pdf }, answers: { take_pending_pdf_paths: { value: ['/p/b.pdf'] }, save_pdf_path: { hold: true } } } });
  await waitStarted(page);
  await waitForTabs(page, 1);
  await page.click('[data-ribbon-tab="Pages"]');
  await page.click('.ribbon-tool[title="Delete Pages"]');
  await page.click('.ribbon-tool[title="Delete Current Page"]');
  await waitFor(page, () => document.querySelector('.tab-modified'), undefined, 'modified');
  await page.keyboard.press('Control+s');
  await waitFor(page, () => window.__stub.invokes('save_pdf_path').length === 1, undefined, 'save running');
  await page.evaluate(() => window.__stub.requestClose());
  await page.keyboard.press('Control+s');
  assert((await page.$('.modal-backdrop')) === null, 'no dialog while the save runs');
  assertEqual((await calls(page, 'save_pdf_path')).length, 1, 'a second save is refused while one runs');
  assert(await page.isDisabled('.file-menu-anchor > button'), 'File menu disabled while busy');
  await page.evaluate(() => window.__stub.release('save_pdf_path', { value: null }));
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Saved: /p/b.pdf', undefined, 'saved');
  assert(!(await page.$('.tab-modified')), 'clean after the save');
  await page.evaluate(() => window.__stub.requestClose());
  await waitFor(page, () => window.__stub.invokes('quit_zarvo_pdf').length === 1, undefined, 'quits when idle');
});
