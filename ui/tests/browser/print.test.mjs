// The print window page against the shell stub (polling for the document, printers, layout,
// preview sheets, the job with progress, cancel and close requests, Thai texts), and the main
// window's hand-over of the document on Ctrl+P, File › Print and the document controls.

import { PDFDocument, rgb } from 'pdf-lib';
import { assert, assertEqual, b64, calls, pageIdle, test, toastText, waitFor, waitForTabs } from './harness.mjs';
import { openViewer } from './viewerHelpers.mjs';
import { makePdf } from './fixtures.mjs';
import { A4, A4_LANDSCAPE, CAPS, openPrintWindow, PRINTERS } from './printHelpers.mjs';

// Page n of the coloured fixture is filled with COLOURS[n - 1].
const COLOURS = [
  [255, 0, 0],
  [0, 160, 0],
  [0, 0, 255],
  [255, 200, 0],
  [120, 0, 120],
];

async function colouredPdf(pages) {
  const doc = await PDFDocument.create();
  for (let i = 0; i < pages; i++) {
    const page = doc.addPage([300, 400]);
    const [r, g, b] = COLOURS[i];
    page.drawRectangle({ x: 0, y: 0, width: 300, height: 400, color: rgb(r / 255, g / 255, b / 255) });
  }
  return doc.save();
}

const info = (change = {}) => ({ name: 'Report.pdf', currentPage: 2, ready: true, error: null, lowResolution: false, ...change });

/** Answers of a print window with a ready document of `pages` coloured pages. */
async function printAnswers(pages = 3, change = {}) {
  return {
    print_document_info: { value: info() },
    take_print_job: { bytes: b64(await colouredPdf(pages)) },
    native_printers: { value: PRINTERS },
    native_printer_capabilities: { value: CAPS },
    native_print_layout: { value: A4 },
    native_print_pdf: { hold: true },
    cancel_native_print: { value: null },
    close_print_preview: { value: null },
    ...change,
  };
}

async function withPrintWindow(browser, origin, options, fn) {
  const page = await openPrintWindow(browser, origin, options);
  try {
    await fn(page);
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
}

/** Waits until the preview shows the sheet (its page list). */
async function waitForSheet(page, sheet) {
  await waitFor(page, (s) => document.querySelector('canvas.native-print-sheet:not([hidden])')?.dataset.sheet === s, JSON.stringify(sheet), `sheet ${JSON.stringify(sheet)}`);
}

/** The colour of the shown sheet at a point given as fractions of its width and height. */
const pixelAt = (page, fx, fy) =>
  page.$eval(
    'canvas.native-print-sheet',
    (canvas, [x, y]) => Array.from(canvas.getContext('2d').getImageData(Math.floor(canvas.width * x), Math.floor(canvas.height * y), 1, 1).data.slice(0, 3)),
    [fx, fy],
  );

function assertColour(actual, expected, message) {
  assert(actual.every((v, i) => Math.abs(v - expected[i]) <= 3), `${message}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
}

const printEnabled = (page) => page.$eval('.native-print-submit', (b) => !b.disabled);
const statusHeading = (page) => page.textContent('.native-print-status-heading').catch(() => '');
const statusBody = (page) => page.textContent('.native-print-status-body').catch(() => '');

test('print window: polls until the document is ready, picks the default printer, measures and previews the current page', async ({ browser, origin }) => {
  const answers = await printAnswers(3, {
    print_document_info: { sequence: [{ value: info({ ready: false }) }, { value: info({ ready: false }) }, { value: info() }] },
  });
  await withPrintWindow(browser, origin, { answers }, async (page) => {
    await waitForSheet(page, [2]);
    assertEqual((await calls(page, 'print_document_info')).length, 3, 'asked until ready');
    assertEqual((await calls(page, 'take_print_job')).length, 1, 'took the document once');
    assertEqual(await page.inputValue('select[name=printer]'), 'Beta', 'the default printer');
    assertEqual(await page.textContent('.native-print-status'), 'Offline', 'its status');
    assertEqual((await calls(page, 'native_printer_capabilities')).map((c) => c.args), [{ printer: 'Beta' }], 'capabilities of the chosen printer');
    const layoutCalls = await calls(page, 'native_print_layout');
    assertEqual(layoutCalls.length, 1, 'measured once');
    assertEqual(layoutCalls[0].args.settings, {
      printer: 'Beta', paper: 9, landscape: false, color: true, duplex: 1, tray: null, scale: 'fit', percent: 100, copies: 1,
      copiesPerSheet: 1, layoutMode: 'single', collate: true, pages: [1], resolutionDpi: 300,
    }, 'the settings measured');
    assertEqual(await page.textContent('.native-print-document'), 'Report.pdf', 'document name');
    assertEqual(await page.textContent('.native-print-sheet-number'), '2 / 3', 'sheet 2 of 3');
    assertEqual(await page.textContent('.native-print-summary'), 'A4 · Portrait · 3 pages · 1 sets · One page per sheet', 'summary');
    assertColour(await pixelAt(page, 0.5, 0.5), COLOURS[1], 'page 2 in the middle of the sheet');
    assertColour(await pixelAt(page, 0.01, 0.01), [255, 255, 255], 'white outside the printable area');
    assert(await printEnabled(page), 'ready to print');
    await page.click('.native-print-nav button[aria-label="Next sheet"]');
    await waitForSheet(page, [3]);
    assertColour(await pixelAt(page, 0.5, 0.5), COLOURS[2], 'page 3');
  });
});

test('print window: a document error stops the polling and is shown', async ({ browser, origin }) => {
  const answers = await printAnswers(1, { print_document_info: { value: info({ ready: false, error: 'This PDF does not grant permission to print.' }) } });
  await withPrintWindow(browser, origin, { answers, clock: true }, async (page) => {
    await waitFor(page, () => document.querySelector('.native-print-status-body')?.textContent, undefined, 'the error');
    assertEqual(await statusBody(page), 'Error: This PDF does not grant permission to print.', 'error text');
    assertEqual(await statusHeading(page), 'Unable to complete this action', 'heading');
    // A minute on the page's clock, long past the moment a further question would be due.
    await page.clock.runFor(60_000);
    assertEqual((await calls(page, 'print_document_info')).length, 1, 'no more polling');
    assertEqual((await calls(page, 'take_print_job')).length, 0, 'nothing taken');
    assert(!(await printEnabled(page)), 'nothing to print');
  });
});

test('print window: a refreshed list without the chosen printer falls back to the default one', async ({ browser, origin }) => {
  await withPrintWindow(browser, origin, { answers: await printAnswers(1) }, async (page) => {
    await waitForSheet(page, [1]);
    await page.selectOption('select[name=printer]', 'Alpha');
    await waitFor(page, () => window.__stub.invokes('native_printer_capabilities').some((c) => c.args.printer === 'Alpha'), undefined, 'Alpha asked');
    assertEqual(await page.textContent('.native-print-status'), 'Ready', 'Alpha is ready');
    // Still listed: kept.
    await page.click('.native-print-refresh');
    await waitFor(page, () => window.__stub.invokes('native_printers').length === 2, undefined, 'second listing');
    await waitForSheet(page, [1]);
    assertEqual(await page.inputValue('select[name=printer]'), 'Alpha', 'kept while listed');
    // Gone: the default printer.
    await page.evaluate(() => window.__stub.setAnswer('native_printers', { value: [{ name: 'Gamma', isDefault: false, status: 'paper-out' }, { name: 'Beta', isDefault: true, status: 'error' }] }));
    await page.click('.native-print-refresh');
    await waitFor(page, () => document.querySelector('select[name=printer]').value === 'Beta', undefined, 'the default printer');
    assertEqual(await page.textContent('.native-print-status'), 'Printer error', 'its status');
    // No default: the first; none at all: the empty-list text.
    await page.evaluate(() => window.__stub.setAnswer('native_printers', { value: [{ name: 'Gamma', isDefault: false, status: 'paper-out' }] }));
    await page.click('.native-print-refresh');
    await waitFor(page, () => document.querySelector('select[name=printer]').value === 'Gamma', undefined, 'the first printer');
    assertEqual(await page.textContent('.native-print-status'), 'Out of paper', 'its status');
    await page.evaluate(() => window.__stub.setAnswer('native_printers', { value: [] }));
    await page.click('.native-print-refresh');
    await waitFor(page, () => document.body.textContent.includes('No printers found. Add a printer in the system settings and refresh.'), undefined, 'no printers');
    assertEqual(await page.inputValue('select[name=printer]'), '', 'none chosen');
    assert(!(await printEnabled(page)), 'nothing to print on');
  });
});

test('print window: a refresh that loads the paper list clears the error of the failed capabilities answer', async ({ browser, origin }) => {
  const noPapers = 'The printer did not provide a paper list.';
  const answers = await printAnswers(1, { native_printer_capabilities: { sequence: [{ error: noPapers }, { value: CAPS }] } });
  await withPrintWindow(browser, origin, { answers }, async (page) => {
    await waitFor(page, (text) => document.querySelector('.native-print-status-body')?.textContent === text, noPapers, 'the failure shown');
    assertEqual(await statusHeading(page), 'Unable to complete this action', 'heading');
    assert(await page.$eval('select[name=paper]', (s) => s.disabled), 'no paper list');
    assert(!(await printEnabled(page)), 'nothing to print on');
    await page.click('.native-print-refresh');
    await waitForSheet(page, [1]);
    assertEqual((await calls(page, 'native_printer_capabilities')).length, 2, 'asked again');
    assertEqual(await page.$$eval('select[name=paper] option', (o) => o.map((x) => x.value)), ['9', '1'], 'the paper list');
    await waitFor(page, () => document.querySelector('.native-print-submit').disabled === false, undefined, 'printable');
    assertEqual(await page.$$eval('.native-print-status-box', (boxes) => boxes.map((b) => b.textContent)), [], 'the error has gone');
  });
});

test('print window: a layout answer for settings that have changed since is ignored', async ({ browser, origin }) => {
  await withPrintWindow(browser, origin, { answers: await printAnswers(2, { native_print_layout: { hold: true } }) }, async (page) => {
    await waitFor(page, () => window.__stub.invokes('native_print_layout').length === 1, undefined, 'first measure');
    assertEqual(await page.textContent('.native-print-preparing'), 'Preparing preview…', 'waiting for the layout');
    assert(!(await printEnabled(page)), 'no printing without a layout');
    await page.selectOption('select[name=orientation]', 'landscape');
    await waitFor(page, () => window.__stub.invokes('native_print_layout').length === 2, undefined, 'second measure');
    assertEqual((await calls(page, 'native_print_layout'))[1].args.settings.landscape, true, 'measured landscape');
    // The newer answer arrives first, the stale portrait one after it.
    await page.evaluate((l) => window.__stub.release('native_print_layout', { value: l }, 1), A4_LANDSCAPE);
    await waitForSheet(page, [2]);
    await page.evaluate((l) => window.__stub.release('native_print_layout', { value: l }), A4);
    // The stale answer has been delivered; once the page has done all it queued after it, the
    // landscape sheet is still the one shown.
    await pageIdle(page);
    assertEqual(await page.$eval('canvas.native-print-sheet', (c) => (c.hidden ? null : c.dataset.sheet)), '[2]', 'the sheet still shown');
    const size = await page.$eval('canvas.native-print-sheet', (c) => [c.width, c.height]);
    assert(size[0] > size[1], `the landscape sheet stays: ${size}`);
    assert(await printEnabled(page), 'the current layout counts');
  });
});

test('print window: two pages per sheet sit one above the other on portrait paper and side by side on landscape', async ({ browser, origin }) => {
  await withPrintWindow(browser, origin, { answers: await printAnswers(3) }, async (page) => {
    await waitForSheet(page, [2]);
    await page.selectOption('select[name=layoutMode]', 'multiple');
    assertEqual(await page.inputValue('select[name=copiesPerSheet]'), '2', 'two per sheet');
    await waitForSheet(page, [1, 2]);
    assertEqual(await page.textContent('.native-print-sheet-number'), '1 / 2', 'two sheets');
    assertColour(await pixelAt(page, 0.5, 0.3), COLOURS[0], 'page 1 on top');
    assertColour(await pixelAt(page, 0.5, 0.7), COLOURS[1], 'page 2 below');
    await page.click('.native-print-nav button[aria-label="Next sheet"]');
    await waitForSheet(page, [3, null]);
    assertColour(await pixelAt(page, 0.5, 0.3), COLOURS[2], 'page 3 on the last sheet');
    assertColour(await pixelAt(page, 0.5, 0.7), [255, 255, 255], 'its second cell blank');
    await page.evaluate((l) => window.__stub.setAnswer('native_print_layout', { value: l }), A4_LANDSCAPE);
    await page.selectOption('select[name=orientation]', 'landscape');
    await waitForSheet(page, [3, null]);
    assertColour(await pixelAt(page, 0.3, 0.5), COLOURS[2], 'page 3 on the left');
    assertColour(await pixelAt(page, 0.7, 0.5), [255, 255, 255], 'a blank cell on the right');
    await page.click('.native-print-nav button[aria-label="Previous sheet"]');
    await waitForSheet(page, [1, 2]);
    assertColour(await pixelAt(page, 0.3, 0.5), COLOURS[0], 'page 1 on the left');
    assertColour(await pixelAt(page, 0.7, 0.5), COLOURS[1], 'page 2 on the right');
    assertColour(await pixelAt(page, 0.5, 0.5), [255, 255, 255], 'the gap between them');
    await page.selectOption('select[name=layoutMode]', 'repeat');
    await waitForSheet(page, [1, 1]);
    assertColour(await pixelAt(page, 0.7, 0.5), COLOURS[0], 'repeat draws the same page twice');
    assertEqual(await page.textContent('.native-print-summary'), 'A4 · Landscape · 3 pages · 1 sets · 2 copies per sheet', 'summary');
    await page.selectOption('select[name=color]', 'grey');
    await waitForSheet(page, [1, 1]);
    const grey = await pixelAt(page, 0.3, 0.5);
    assert(grey[0] === grey[1] && grey[1] === grey[2] && grey[0] === Math.round(0.299 * 255), `grey red page: ${grey}`);
  });
});

test('print window: the page choice, range and reverse order decide the pages sent', async ({ browser, origin }) => {
  await withPrintWindow(browser, origin, { answers: await printAnswers(5, { native_print_pdf: { value: 7 } }) }, async (page) => {
    await waitForSheet(page, [2]);
    await page.check('input[name=pageChoice][value=range]');
    for (const bad of ['3-1', '1,,2', '6', '']) {
      await page.fill('input[name=range]', bad);
      await waitFor(page, () => document.querySelector('.native-print-invalid')?.textContent === 'Enter valid pages within this document.', undefined, `refused ${bad}`);
      assert(!(await printEnabled(page)), `no printing for ${JSON.stringify(bad)}`);
      assertEqual(await page.textContent('.native-print-sheet-number'), '–', 'no sheets');
    }
    await page.fill('input[name=range]', '4, 1-2');
    await waitForSheet(page, [4]);
    await page.check('input[name=pageChoice][value=all]');
    await page.click('.native-print-more summary');
    await page.check('input[name=reverse]');
    await waitForSheet(page, [5]);
    await page.check('input[name=pageChoice][value=range]');
    await waitForSheet(page, [2]);
    await page.fill('input[name=copies]', '2');
    await page.click('.native-print-submit');
    await waitFor(page, () => window.__stub.invokes('native_print_pdf').length === 1, undefined, 'printed');
    const sent = (await calls(page, 'native_print_pdf'))[0].args.settings;
    assertEqual([sent.pages, sent.copies, sent.resolutionDpi], [[2, 1, 4], 2, 300], 'pages in reverse order of the range, copies');
  });
});

test('print window: progress events, success, the sent notice and closing', async ({ browser, origin }) => {
  await withPrintWindow(browser, origin, { answers: await printAnswers(2) }, async (page) => {
    await waitForSheet(page, [2]);
    await page.click('.native-print-submit');
    await waitFor(page, () => window.__stub.invokes('native_print_pdf').length === 1, undefined, 'job started');
    assertEqual(await statusHeading(page), 'Sending to the system print queue…', 'sending');
    assertEqual(await statusBody(page), 'Please wait. Do not send this job again.', 'no total yet');
    assert(!(await printEnabled(page)), 'no second job');
    assert(await page.$eval('.native-print-settings fieldset', (f) => f.disabled), 'settings locked');
    assertEqual(await page.textContent('.native-print-cancel'), 'Cancel job', 'left button');
    await page.evaluate(() => window.__stub.emit('native-print-progress', { completed: 1, total: 4 }));
    await waitFor(page, () => document.querySelector('.native-print-status-body')?.textContent.includes('1 / 4 sides sent'), undefined, 'progress');
    assertEqual(await page.$eval('progress.native-print-progress', (p) => [p.value, p.max, p.getAttribute('aria-label')]), [1, 4, 'Print progress'], 'bar');
    await page.evaluate(() => window.__stub.emit('native-print-progress', { completed: 4, total: 4 }));
    await waitFor(page, () => document.querySelector('.native-print-status-body')?.textContent.includes('4 / 4 sides sent'), undefined, 'progress 4');
    await page.evaluate(() => window.__stub.release('native_print_pdf', { value: 31 }));
    await waitFor(page, () => window.__stub.invokes('close_print_preview').length === 1, undefined, 'closed after sending');
    assertEqual(await statusHeading(page), 'Sent to the system print queue', 'sent heading');
    assertEqual(await statusBody(page), 'Sent to the system print queue · 31', 'job id');
  });
});

test('print window: a cancelled job gives PRINT_CANCELLED as a notice; a failed one offers Retry', async ({ browser, origin }) => {
  await withPrintWindow(browser, origin, { answers: await printAnswers(1) }, async (page) => {
    await waitForSheet(page, [1]);
    await page.click('.native-print-submit');
    await waitFor(page, () => window.__stub.invokes('native_print_pdf').length === 1, undefined, 'job started');
    await page.click('.native-print-cancel');
    await waitFor(page, () => window.__stub.invokes('cancel_native_print').length === 1, undefined, 'cancel asked');
    assertEqual(await statusHeading(page), 'Cancelling print job…', 'cancelling');
    assert(await page.$eval('.native-print-cancel', (b) => b.disabled), 'no second cancel');
    await page.evaluate(() => window.__stub.release('native_print_pdf', { error: 'PRINT_CANCELLED' }));
    await waitFor(page, () => document.querySelector('.native-print-status-heading')?.textContent === 'Print job cancelled', undefined, 'cancelled');
    assertEqual(await statusBody(page), 'You can adjust the settings and print again.', 'body');
    assertEqual(await page.textContent('.native-print-submit'), 'Print', 'not a retry');
    assertEqual((await calls(page, 'close_print_preview')).length, 0, 'the window stays');
    // A failure.
    await page.evaluate(() => window.__stub.setAnswer('native_print_pdf', { error: 'Unable to open printer: The printer or class does not exist. (os error 1030)' }));
    await page.click('.native-print-submit');
    await waitFor(page, () => document.querySelector('.native-print-status-heading')?.textContent === 'Print job failed', undefined, 'failed');
    assertEqual(await statusBody(page), 'Unable to open printer: The printer or class does not exist. (os error 1030)', 'the failure text');
    assertEqual(await page.textContent('.native-print-submit'), 'Retry', 'retry');
    assert(await printEnabled(page), 'retry allowed');
    // A change of the settings clears the failure.
    await page.fill('input[name=copies]', '3');
    await waitFor(page, () => !document.querySelector('.native-print-status-box'), undefined, 'failure cleared');
    assertEqual(await page.textContent('.native-print-submit'), 'Print', 'print again');
    // Escape when idle closes; Ctrl+P does nothing here.
    await page.keyboard.press('Control+p');
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.__stub.invokes('close_print_preview').length === 1, undefined, 'Escape closes');
  });
});

test('print window: a close request during a job cancels it and closes once it has ended unsent', async ({ browser, origin }) => {
  await withPrintWindow(browser, origin, { answers: await printAnswers(1) }, async (page) => {
    await waitForSheet(page, [1]);
    await page.click('.native-print-submit');
    await waitFor(page, () => window.__stub.invokes('native_print_pdf').length === 1, undefined, 'job started');
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.__stub.invokes('cancel_native_print').length === 1, undefined, 'Escape cancels a running job');
    await page.evaluate(() => window.__stub.emit('native-print-close-requested', null));
    // The job goes on meanwhile and reports its progress, which the window shows once it has dealt
    // with the close request; then the page runs what it queued meanwhile.
    await page.evaluate(() => window.__stub.emit('native-print-progress', { completed: 1, total: 1 }));
    await waitFor(
      page,
      () => document.querySelector('.native-print-status-body')?.textContent.includes('1 / 1') || window.__stub.invokes('close_print_preview').length > 0,
      undefined,
      'the progress after the close request',
    );
    await pageIdle(page);
    assertEqual((await calls(page, 'cancel_native_print')).length, 1, 'asked once');
    assertEqual((await calls(page, 'close_print_preview')).length, 0, 'not closed while the job runs');
    await page.evaluate(() => window.__stub.release('native_print_pdf', { error: 'PRINT_CANCELLED' }));
    await waitFor(page, () => window.__stub.invokes('close_print_preview').length === 1, undefined, 'closed after the job ended');
  });
  // The job had already been sent: the window closes anyway.
  await withPrintWindow(browser, origin, { answers: await printAnswers(1) }, async (page) => {
    await waitForSheet(page, [1]);
    await page.click('.native-print-submit');
    await waitFor(page, () => window.__stub.invokes('native_print_pdf').length === 1, undefined, 'job started');
    await page.evaluate(() => window.__stub.emit('native-print-close-requested', null));
    await waitFor(page, () => window.__stub.invokes('cancel_native_print').length === 1, undefined, 'the request cancels');
    await page.evaluate(() => window.__stub.release('native_print_pdf', { value: 5 }));
    await waitFor(page, () => window.__stub.invokes('close_print_preview').length >= 1, undefined, 'closed');
  });
});

test('print window: low-resolution documents print at 150 DPI; the properties dialog applies its answer', async ({ browser, origin }) => {
  const answers = await printAnswers(1, {
    print_document_info: { value: info({ lowResolution: true, currentPage: 1 }) },
    native_printer_properties: { hold: true },
    native_print_pdf: { value: 3 },
  });
  await withPrintWindow(browser, origin, { answers }, async (page) => {
    await waitForSheet(page, [1]);
    assertEqual(await page.inputValue('select[name=resolution]'), '150', 'shows 150');
    assertEqual(await page.$$eval('select[name=resolution] option', (o) => o.map((x) => x.disabled)), [false, true, true], 'higher choices disabled');
    assert((await page.textContent('.native-print-settings')).includes('Document limits printing to 150 DPI.'), 'help line');
    await page.click('.native-print-properties');
    await waitFor(page, () => window.__stub.invokes('native_printer_properties').length === 1, undefined, 'dialog asked');
    assert(await page.$eval('.native-print-settings fieldset', (f) => f.disabled), 'settings locked meanwhile');
    assert(!(await printEnabled(page)), 'print locked meanwhile');
    assert(await page.$eval('.native-print-cancel', (b) => b.disabled), 'cancel locked meanwhile');
    await page.evaluate((c) => window.__stub.release('native_printer_properties', { value: { ...c, defaultPaper: 1, defaultLandscape: true, defaultDuplex: 3, defaultTray: 257 } }), CAPS);
    await waitFor(page, () => document.querySelector('select[name=paper]').value === '1', undefined, 'Letter applied');
    assertEqual(await page.inputValue('select[name=orientation]'), 'landscape', 'landscape applied');
    assertEqual(await page.inputValue('select[name=duplex]'), '3', 'duplex applied');
    assertEqual(await page.inputValue('select[name=tray]'), '257', 'tray applied');
    await waitFor(page, () => !document.querySelector('.native-print-submit').disabled, undefined, 'printable again');
    await page.click('.native-print-submit');
    await waitFor(page, () => window.__stub.invokes('native_print_pdf').length === 1, undefined, 'printed');
    const sent = (await calls(page, 'native_print_pdf'))[0].args.settings;
    assertEqual([sent.resolutionDpi, sent.paper, sent.landscape, sent.duplex, sent.tray], [150, 1, true, 3, 257], 'sent settings');
  });
});

test('print window: speaks Thai', async ({ browser, origin }) => {
  await withPrintWindow(browser, origin, { lang: 'th', answers: await printAnswers(2, { native_printers: { hold: true } }) }, async (page) => {
    await waitFor(page, () => document.querySelector('select[name=printer] option')?.textContent === 'กำลังค้นหาเครื่องพิมพ์…', undefined, 'loading printers in Thai');
    assertEqual(await page.getAttribute('.native-print-refresh', 'title'), 'ค้นหาเครื่องพิมพ์อีกครั้ง', 'refresh');
    await page.evaluate((p) => window.__stub.release('native_printers', { value: p }), PRINTERS);
    await waitForSheet(page, [2]);
    assertEqual(await page.textContent('.native-print-status'), 'ออฟไลน์', 'status');
    assertEqual(await page.textContent('.native-print-submit'), 'พิมพ์', 'print button');
    assertEqual(await page.textContent('.native-print-summary'), 'A4 · แนวตั้ง · 2 หน้า · 1 ชุด · หน้าเดียวต่อแผ่น', 'summary');
    await page.click('.native-print-submit');
    await page.evaluate(() => window.__stub.emit('native-print-progress', { completed: 1, total: 2 }));
    await waitFor(page, () => document.querySelector('.native-print-status-body')?.textContent.includes('1 / 2 ด้านที่ส่งแล้ว'), undefined, 'progress in Thai');
    assertEqual(await statusHeading(page), 'กำลังส่งงานเข้าคิวพิมพ์ของระบบ…', 'sending heading');
    await page.evaluate(() => window.__stub.release('native_print_pdf', { error: 'PRINT_CANCELLED' }));
    await waitFor(page, () => document.querySelector('.native-print-status-heading')?.textContent === 'ยกเลิกงานพิมพ์แล้ว', undefined, 'cancelled in Thai');
  });
});

// ---- the main window ------------------------------------------------------------------------

test('main window: Ctrl+P opens the print window and hands over the document with its view rotation', async ({ browser, origin }) => {
  const three = await makePdf(3, 'Hand');
  const session = [{ path: '/p/Hand.pdf', page: 3, zoom: 1, mode: 'width', rotation: 90, layout: 'continuous' }];
  const page = await openViewer(browser, origin, {
    config: {
      files: { '/p/Hand.pdf': three },
      storage: { 'zarvo-session-v1': JSON.stringify(session), 'zarvo-theme': '"dark"' },
      answers: { open_print_preview: { value: 'job-1' }, set_print_document: { value: true } },
    },
  });
  try {
    await waitForTabs(page, 1);
    await page.keyboard.press('Control+p');
    await waitFor(page, () => window.__stub.invokes('set_print_document').length === 1, undefined, 'document handed over');
    assertEqual((await calls(page, 'open_print_preview'))[0].args, { name: 'Hand.pdf', theme: 'dark', language: 'en', currentPage: 3 }, 'opened');
    const upload = (await calls(page, 'set_print_document'))[0];
    assertEqual(upload.headers, { 'x-zarvo-print-job': 'job-1' }, 'headers');
    const sent = await PDFDocument.load(Buffer.from(await page.evaluate(() => window.__stub.sentBytes('set_print_document')), 'base64'));
    assertEqual(sent.getPages().map((p) => p.getRotation().angle), [90, 90, 90], 'view rotation applied');
    assertEqual((await calls(page, 'fail_print_document')).length, 0, 'no failure');
    // The document controls' button and File › Print do the same.
    await page.click('button[aria-label="Print PDF"]');
    await waitFor(page, () => window.__stub.invokes('set_print_document').length === 2, undefined, 'button');
    await page.click('.file-menu-anchor > button');
    await page.click('[data-menu-id="print"]');
    await waitFor(page, () => window.__stub.invokes('set_print_document').length === 3, undefined, 'File › Print');
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});

test('main window: failures before and after the print window opened', async ({ browser, origin }) => {
  const one = await makePdf(1, 'Fail');
  const page = await openViewer(browser, origin, {
    config: { files: { '/p/Fail.pdf': one }, answers: { open_print_preview: { error: 'Print requests must come from the document window' } } },
  });
  try {
    await page.evaluate(() => window.__stub.emit('zarvo-pdf-open-files', ['/p/Fail.pdf']));
    await waitForTabs(page, 1);
    await page.keyboard.press('Control+p');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent.startsWith('Print failed'), undefined, 'failure shown');
    assertEqual(await toastText(page), 'Print failed: Print requests must come from the document window', 'without a job id');
    await page.click('.toast button');
    await page.evaluate(() => {
      window.__stub.setAnswer('open_print_preview', { value: 'job-2' });
      window.__stub.setAnswer('set_print_document', { error: 'Invalid PDF print data' });
      window.__stub.setAnswer('fail_print_document', { error: 'No pending print document' });
    });
    await page.keyboard.press('Control+p');
    await waitFor(page, () => window.__stub.invokes('fail_print_document').length === 1, undefined, 'reported to the print window');
    assertEqual((await calls(page, 'fail_print_document'))[0].args, { jobId: 'job-2', error: 'Invalid PDF print data' }, 'reported');
    // The report's answer has been delivered with the call; once the page has done all it queued
    // after it, the main window still shows nothing.
    await pageIdle(page);
    assertEqual(await toastText(page), '', 'nothing shown in the main window');
    // The lock was released: printing again works.
    await page.evaluate(() => window.__stub.setAnswer('set_print_document', { value: true }));
    await page.keyboard.press('Control+p');
    await waitFor(page, () => window.__stub.invokes('set_print_document').length === 2, undefined, 'printed again');
  } finally {
    await page.closeContext();
  }
});
