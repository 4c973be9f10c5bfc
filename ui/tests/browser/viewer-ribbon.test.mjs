// The ribbon's page operations on the open document, the Home page with its files and tool strip,
// and the File menu's files dialogs.

import { activeTabName, assert, assertEqual, decidedPageCount, test, toastText, waitFor, waitForTabs } from './harness.mjs';
import { openPaths, openViewer, waitForPageCanvas } from './viewerHelpers.mjs';
import { makeTextPdf, qpdfCheck, qpdfPageRotations } from './viewerFixtures.mjs';

const pageCount = decidedPageCount;

test('ribbon: rotating a page range and all pages writes the right /Rotate values, view rotation included', async ({ browser, origin }) => {
  const five = await makeTextPdf(Array.from({ length: 5 }, (_, i) => [`Turn ${i + 1}`]));
  const session = [{ path: '/r/five.pdf', page: 1, zoom: 1, mode: 'width', rotation: 90, layout: 'continuous' }];
  const page = await openViewer(browser, origin, { config: { files: { '/r/five.pdf': five }, storage: { 'zarvo-session-v1': JSON.stringify(session) } } });
  try {
    await waitForTabs(page, 1);
    await waitForPageCanvas(page, 1);
    await page.click('[data-ribbon-tab="View"]');
    await page.selectOption('select[aria-label="Pages to rotate"]', 'range');
    for (const [text, message] of [
      ['', 'Enter page numbers, for example 1-3,5.'],
      ['3-1', 'Page numbers must be between 1 and 5.'],
      ['2;3', 'Invalid page range. Use 1-3,5.'],
    ]) {
      await page.fill('input[aria-label="Rotation page range"]', text);
      await page.click('.ribbon-tool[title="Rotate Right"]');
      await waitFor(page, (m) => document.querySelector('.toast-text')?.textContent === m, message, message);
      await page.click('.toast button');
    }
    await page.click('[data-ribbon-tab="Sign"]');
    assert(await page.isDisabled('.ribbon-tool[title="Undo"]'), 'refusals change nothing');
    await page.click('[data-ribbon-tab="View"]');
    await page.fill('input[aria-label="Rotation page range"]', '2, 2-3');
    await page.click('.ribbon-tool[title="Rotate Right"]');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Rotated 2 page(s). Save to keep changes.', undefined, 'two pages rotated');
    await page.selectOption('select[aria-label="Pages to rotate"]', 'all');
    await page.click('.ribbon-tool[title="Rotate Left"]');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Rotated 5 page(s). Save to keep changes.', undefined, 'all pages rotated');
    await page.keyboard.press('Control+s');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Saved: /r/five.pdf', undefined, 'saved');
    const written = Buffer.from(await page.evaluate(() => window.__stub.sentBytes('save_pdf_path')), 'base64');
    assertEqual(qpdfCheck(written).status, 0, 'qpdf finds the saved file sound');
    // View rotation 90 on every page, pages 2 and 3 once more to the right, then every page to the left.
    assertEqual(qpdfPageRotations(written), [0, 90, 90, 0, 0], '/Rotate of each page');
    // Saving clears the history.
    await page.click('[data-ribbon-tab="Sign"]');
    assert(await page.isDisabled('.ribbon-tool[title="Undo"]'), 'saving starts a new history');
  } finally {
    await page.closeContext();
  }
});

test('ribbon: deleting and extracting pages; the last page cannot be deleted', async ({ browser, origin }) => {
  const three = await makeTextPdf([['Keep 1'], ['Keep 2'], ['Keep 3']]);
  const page = await openViewer(browser, origin, { config: { files: { '/r/Report.PDF': three } } });
  try {
    await openPaths(page, ['/r/Report.PDF']);
    await waitForPageCanvas(page, 1);
    await page.fill('.page-number', '3');
    await page.press('.page-number', 'Enter');
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '3', undefined, 'page 3');
    await page.click('[data-ribbon-tab="Pages"]');
    await page.click('.ribbon-tool[title="Extract"]');
    await page.click('.ribbon-tool[title="Extract Current Page"]');
    await waitForTabs(page, 2);
    assertEqual(await activeTabName(page), 'Report-page-3.pdf', 'extracted tab name');
    assertEqual(await toastText(page), 'Page extracted into a new document. Use Save As to save it.', 'extract announced');
    assertEqual(await pageCount(page), '/ 1', 'one page');
    // The extracted document has one page: deleting it is refused.
    await page.click('[data-ribbon-tab="Pages"]');
    await page.click('.ribbon-tool[title="Delete Pages"]');
    assert(await page.isDisabled('.ribbon-tool[title="Delete Current Page"]'), 'the last page cannot be deleted');
    // Back in the report, pages are deleted down to one.
    await page.click('.tabs .tab:nth-child(2) .tab-name');
    await waitFor(page, () => document.querySelector('.doc-controls .page-count')?.textContent === '/ 3', undefined, 'report shown');
    await page.click('.ribbon-tool[title="Delete Current Page"]');
    await waitFor(page, () => document.querySelector('.doc-controls .page-count').textContent === '/ 2', undefined, 'two pages left');
    assertEqual(await toastText(page), 'Document changed in memory. Use Save As to save a copy.', 'delete announced');
    await page.click('.ribbon-tool[title="Delete Current Page"]');
    await waitFor(page, () => document.querySelector('.doc-controls .page-count').textContent === '/ 1', undefined, 'one page left');
    assert(await page.isDisabled('.ribbon-tool[title="Delete Current Page"]'), 'refused at one page');
    await waitForPageCanvas(page, 1);
    // The text layer is built for the text selection tool.
    await page.click('[data-ribbon-tab="Home"]');
    await page.click('.ribbon-tool[title="Select Text"]');
    await waitFor(page, () => document.querySelector('.page-stage[data-page="1"] .textLayer')?.textContent.trim(), undefined, 'the text layer');
    const text = await page.textContent('.page-stage[data-page="1"] .textLayer');
    assertEqual(text.trim(), 'Keep 1', 'pages 3 and 2 were deleted, page 1 stays');
  } finally {
    await page.closeContext();
  }
});

test('Home: files with search, pins, the files dialogs from Home and the File menu, and clearing recent', async ({ browser, origin }) => {
  const files = {
    pinned: [{ path: '/h/pinned/Plan.pdf', name: 'Plan.pdf' }],
    recent: Array.from({ length: 9 }, (_, i) => ({ path: `/h/r${i}/Doc${i}.pdf`, name: `Doc${i}.pdf` })),
  };
  const doc = await makeTextPdf([['Home']]);
  const page = await openViewer(browser, origin, { config: { files: { '/h/r3/Doc3.pdf': doc }, storage: { 'zarvo-files-v3': JSON.stringify(files) } } });
  try {
    const names = (sel) => page.$$eval(`${sel} .recent-entry .file-entry-name > :first-child`, (e) => e.map((x) => x.textContent));
    assertEqual(await names('.home-pinned'), ['Plan.pdf'], 'pinned shown');
    assertEqual((await names('.home-recent')).length, 7, 'seven recent files shown');
    assertEqual(await page.textContent('.home-history-note'), 'Showing 7 recent files · View all to browse history', 'note');
    await page.fill('input[aria-label="Search pinned and recent files"]', 'R4/');
    assertEqual(await names('.home-recent'), ['Doc4.pdf'], 'search by path');
    assertEqual(await page.textContent('.home-pinned .recent-empty'), 'No matching pinned files.', 'no pinned match');
    assertEqual(await page.textContent('.home-recent .recent-header h2'), 'Recent Files (9)', 'counts are of the whole list');
    await page.click('.home-recent .recent-header button:has-text("View All Recent")');
    await page.waitForSelector('.files-dialog');
    assertEqual(await page.inputValue('.files-dialog-search'), 'R4/', 'the dialog starts with the Home search');
    await page.fill('.files-dialog-search', '');
    assertEqual(await page.$$eval('.files-dialog .recent-entry', (e) => e.length), 9, 'every recent file');
    await page.keyboard.press('Escape');
    await waitFor(page, () => !document.querySelector('.files-dialog'), undefined, 'Escape closes the dialog');
    await page.click('button[aria-label="Clear file search"]');

    // Pin Doc1: it goes to the end of the pinned list and out of recent; unpin puts it first in recent.
    await page.click('button[aria-label="Pin Doc1.pdf"]');
    assertEqual(await names('.home-pinned'), ['Plan.pdf', 'Doc1.pdf'], 'pinned at the end');
    await page.click('button[aria-label="Unpin Doc1.pdf"]');
    assertEqual((await names('.home-recent'))[0], 'Doc1.pdf', 'unpinned to the front of recent');
    await page.click('button[aria-label="Remove Doc0.pdf from recent files"]');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('zarvo-files-v3')));
    assertEqual(stored.recent.length, 8, 'removal stored');
    assert(!stored.recent.some((e) => e.name === 'Doc0.pdf'), 'Doc0 gone');

    // The File menu opens the pinned files dialog; a row opens its file.
    await page.click('.file-menu-anchor > button');
    await page.click('[data-menu-id="pinned"]');
    await page.waitForSelector('.files-dialog');
    assertEqual(await page.$$eval('.files-dialog .recent-entry', (e) => e.length), 1, 'pinned list');
    await page.click('.files-dialog .recent-entry button');
    await waitFor(page, () => !document.querySelector('.files-dialog'), undefined, 'dialog closed');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent.startsWith('Cannot open Plan.pdf'), undefined, 'a missing file is reported');
    await page.click('.toast button');
    await page.click('.file-menu-anchor > button');
    await page.click('[data-menu-id="recent"]');
    await page.click('.files-dialog .recent-entry button:has-text("Doc3.pdf")');
    await waitForTabs(page, 1);
    await page.click('.home-tab');

    // Clear Recent asks first; a refusal keeps the list, a yes empties it and keeps the pins.
    let answer = false;
    page.on('dialog', (d) => {
      assertEqual(d.message(), 'Clear recent history? Pinned files will be kept.', 'the question');
      return answer ? d.accept() : d.dismiss();
    });
    await page.click('button:has-text("Clear Recent")');
    assertEqual((await names('.home-recent')).length, 7, 'kept after No');
    answer = true;
    await page.click('button:has-text("Clear Recent")');
    await waitFor(page, () => document.querySelector('.home-recent .recent-empty')?.textContent === 'No recently opened PDFs. Open a document to get started.', undefined, 'recent emptied');
    assertEqual(await names('.home-pinned'), ['Plan.pdf'], 'pins kept');
  } finally {
    await page.closeContext();
  }
});

test('tool strips: a card dragged onto More becomes the first tool in the pop-up; Reset restores the order', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { storage: { 'zarvo-home-tools-v2': JSON.stringify(['lock', 'nope', 'lock', 'merge']) } } });
  try {
    const visible = () => page.$$eval('.home-tools .zarvo-tool-list > .zarvo-tool-card:not(.overflow-card)', (c) => c.map((x) => x.dataset.toolId));
    assertEqual((await visible()).slice(0, 2), ['lock', 'merge'], 'stored order, unknown and repeated ids dropped');
    const drag = async (from, to) => {
      const a = await page.$eval(from, (e) => e.getBoundingClientRect().toJSON());
      const b = await page.$eval(to, (e) => e.getBoundingClientRect().toJSON());
      await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
      await page.mouse.down();
      await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2, { steps: 2 });
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 5 });
      await page.mouse.up();
    };
    await drag('.home-tools [data-tool-id="merge"].zarvo-tool-card', '.home-tools .overflow-card');
    await page.waitForSelector('.home-tools .more-popover');
    assertEqual(await page.$eval('.home-tools .more-popover .zarvo-tool-card', (c) => c.dataset.toolId), 'merge', 'first in the pop-up');
    assert(!(await visible()).includes('merge'), 'no longer visible');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('zarvo-home-tools-v2')));
    assertEqual(stored[7], 'merge', 'order stored');
    // A drag onto another card takes that card's place.
    await page.keyboard.press('Escape');
    await drag('.home-tools .zarvo-tool-list > [data-tool-id="rotate"]', '.home-tools .zarvo-tool-list > [data-tool-id="lock"]');
    assertEqual((await visible())[0], 'rotate', 'rotate took the first place');
    await page.click('.home-tools .overflow-card');
    await page.click('.home-tools .tool-order-reset');
    assertEqual(await visible(), ['merge', 'split', 'compress', 'rotate', 'reorder', 'convert', 'lock'], 'default order');
    assert(!(await page.$('.home-tools .more-popover')), 'pop-up closed');
  } finally {
    await page.closeContext();
  }
});
