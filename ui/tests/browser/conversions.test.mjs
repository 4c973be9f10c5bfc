// The Office and HTML conversion screens against the shell stub, and the Word screen once with a
// document converted by the real LibreOffice.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Document, Packer, Paragraph, TextRun } from 'docx';
import { assert, assertEqual, b64, calls, test, waitFor, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { untranslatedTexts } from './translationSweep.mjs';

// Position of each kind among the buttons of the converter menu's "Convert to PDF" group.
const MENU_PLACE = { word: 2, excel: 3, powerpoint: 4, html: 5 };
const SCREEN = (kind) => `.tool-screen:not([hidden]) .office-converter[data-kind="${kind}"]`;

/** Opens the tools screen from Home's "Convert" card and chooses the kind in the converter menu. */
async function openConverter(page, kind) {
  await waitStarted(page);
  if (!(await page.isVisible('.merge-workspace:not([hidden])'))) {
    await page.click('.home .zarvo-tool-card[data-tool-id="convert"]');
    await page.waitForSelector('.merge-workspace:not([hidden])');
  }
  await page.click('.converter-button');
  await page.click(`.converter-menu .converter-group:first-child button:nth-of-type(${MENU_PLACE[kind]})`);
  await page.waitForSelector(SCREEN(kind));
}

const cardStates = (page, kind) => page.$$eval(`${SCREEN(kind)} .conversion-card`, (els) => els.map((e) => e.dataset.state));
const alertText = (page, kind) => page.$eval(`${SCREEN(kind)} .office-alert`, (e) => e.textContent).catch(() => '');
const mainButton = (kind) => `${SCREEN(kind)} .office-main-button`;

async function addPicked(page, kind, count) {
  await page.click(`${SCREEN(kind)} .office-add-files`);
  await waitFor(page, ([sel, n]) => document.querySelectorAll(`${sel} .conversion-card[data-state="waiting"]`).length === n, [SCREEN(kind), count], `${count} waiting cards`);
}

test('conversions: availability false shows the alert and keeps the button off until the component is ready; HTML needs no office suite', async ({ open }) => {
  const page = await open({
    config: {
      answers: {
        office_available: { sequence: [{ value: false }, { value: true }] },
        pick_office_paths: { value: ['/d/a.docx'] },
        read_office_path: { bytes: b64(new TextEncoder().encode('PK\u0003\u0004docx')) },
      },
    },
  });
  await openConverter(page, 'word');
  await waitFor(page, (sel) => document.querySelector(`${sel} .office-unavailable`)?.textContent === 'LibreOffice conversion component is unavailable.', SCREEN('word'), 'unavailable alert');
  await addPicked(page, 'word', 1);
  assert(await page.isDisabled(mainButton('word')), 'convert disabled while unavailable');
  await page.evaluate(() => window.dispatchEvent(new Event('zarvo-office-components-ready')));
  await waitFor(page, (sel) => !document.querySelector(sel).disabled, mainButton('word'), 'convert enabled after the ready event');
  assert(!(await page.isVisible(`${SCREEN('word')} .office-unavailable`)), 'alert gone');
  assertEqual((await calls(page, 'pick_office_paths'))[0].args, { kind: 'word' }, 'the kind picks');
  const asked = (await calls(page, 'office_available')).length;
  await openConverter(page, 'html');
  assert(!(await page.isVisible(`${SCREEN('html')} .office-unavailable`)), 'HTML has no alert');
  assertEqual((await calls(page, 'office_available')).length, asked, 'HTML asks no availability');
  assertEqual(page.errors, [], 'no page errors');
});

test('conversions: a range failing one entry; the other results are saved into a new folder, and a second press converts again', async ({ open }) => {
  const [five, two] = await Promise.all([makePdf(5, 'Five'), makePdf(2, 'Two')]);
  const page = await open({
    config: {
      answers: {
        office_available: { value: true },
        pick_office_paths: { value: ['/d/a.docx', '/d/b.docx', '/d/a.docx', '/d/c.doc'] },
        read_office_path: { bytes: b64(new TextEncoder().encode('PK\u0003\u0004docx')) },
        convert_office_pdf: { sequence: [{ bytes: b64(five) }, { bytes: b64(two) }, { bytes: b64(five) }] },
        save_converter_outputs: { value: '/out/Converted PDFs' },
      },
    },
  });
  await openConverter(page, 'word');
  // a.docx picked a second time is skipped without a word.
  await addPicked(page, 'word', 3);
  assertEqual(await alertText(page, 'word'), '', 'duplicate reported by nothing');
  await page.selectOption(`${SCREEN('word')} .office-setting:has-text("Pages") select`, 'range');
  assert(await page.isDisabled(mainButton('word')), 'empty range: convert disabled');
  assertEqual(await alertText(page, 'word'), 'Enter valid pages and ranges.', 'footer names the range fault');
  await page.fill(`${SCREEN('word')} input[placeholder="1-3,5"]`, '1-3,5');
  await page.click(mainButton('word'));
  await waitFor(page, () => window.__stub.invokes('save_converter_outputs').length === 1, undefined, 'outputs saved');
  const save = (await calls(page, 'save_converter_outputs'))[0].args;
  assertEqual(save.folderName, 'Converted PDFs', 'new folder');
  assertEqual(save.files.map((f) => f.name), ['a.pdf', 'c.pdf'], 'the two results');
  assert(save.files.every((f) => f.bytes.head.startsWith('%PDF-')), 'PDF bytes');
  const converts = await calls(page, 'convert_office_pdf');
  assertEqual(converts.map((c) => [c.args.name, c.args.excelSettings]), [['a.docx', null], ['b.docx', null], ['c.doc', null]], 'names sent, no spreadsheet settings');
  assertEqual(new Set(converts.map((c) => c.args.jobId)).size, 3, 'a new job id for each file');
  await waitFor(page, (sel) => document.querySelector(`${sel} .saved-result-line`)?.textContent.includes('/out/Converted PDFs'), SCREEN('word'), 'saved folder shown');
  assertEqual(await cardStates(page, 'word'), ['done', 'error', 'done'], 'card states');
  assertEqual(await page.textContent(`${SCREEN('word')} .conversion-card[data-state="error"] .conversion-card-error`), 'Page range is outside the document.', 'card shows the range text');
  assertEqual(await alertText(page, 'word'), 'Could not convert these files: b.docx', 'alert names the failed file');
  await page.click(mainButton('word'));
  await waitFor(page, () => window.__stub.invokes('convert_office_pdf').length === 6, undefined, 'converted again');
  assertEqual(page.errors, [], 'no page errors');
});

test('conversions: cancel during the second of three files ends that job, keeps the first done, saves nothing and says nothing', async ({ open }) => {
  const pdf = await makePdf(1, 'C');
  const page = await open({
    config: {
      answers: {
        office_available: { value: true },
        pick_office_paths: { value: ['/d/1.pptx', '/d/2.pptx', '/d/3.pptx'] },
        read_office_path: { bytes: b64(new TextEncoder().encode('PK\u0003\u0004pptx')) },
        convert_office_pdf: { hold: true },
        cancel_office_conversion: { value: null },
      },
    },
  });
  await openConverter(page, 'powerpoint');
  await addPicked(page, 'powerpoint', 3);
  await page.click(mainButton('powerpoint'));
  await waitFor(page, () => window.__stub.invokes('convert_office_pdf').length === 1, undefined, 'first conversion');
  assert(await page.isDisabled(`${SCREEN('powerpoint')} .office-add-files`), 'adding disabled while working');
  await page.evaluate((b) => window.__stub.release('convert_office_pdf', { bytes: b }), b64(pdf));
  await waitFor(page, () => window.__stub.invokes('convert_office_pdf').length === 2, undefined, 'second conversion');
  assertEqual(await page.textContent(`${SCREEN('powerpoint')} .office-status`), 'Converting… 2 / 3', 'progress');
  await page.click(mainButton('powerpoint'));
  await waitFor(page, () => window.__stub.invokes('cancel_office_conversion').length === 1, undefined, 'cancel sent');
  const second = (await calls(page, 'convert_office_pdf'))[1].args.jobId;
  assertEqual((await calls(page, 'cancel_office_conversion'))[0].args, { jobId: second }, 'the running job is cancelled');
  await page.evaluate(() => window.__stub.release('convert_office_pdf', { error: 'Conversion cancelled' }));
  await waitFor(page, (sel) => document.querySelector(sel).textContent === 'Convert to PDF', mainButton('powerpoint'), 'working ended');
  assertEqual(await cardStates(page, 'powerpoint'), ['done', 'waiting', 'waiting'], 'first done, others waiting');
  assertEqual((await calls(page, 'convert_office_pdf')).length, 2, 'the third never started');
  assertEqual((await calls(page, 'save_pdf_as')).length + (await calls(page, 'save_converter_outputs')).length, 0, 'nothing saved');
  assertEqual(await alertText(page, 'powerpoint'), '', 'no alert');
  assertEqual(page.errors, [], 'no page errors');
});

test('conversions: the Excel preview dialog zooms, keeps the focus inside, closes on Escape and saves the kept outputs', async ({ open }) => {
  const pdf = await makePdf(3, 'Sheet');
  const page = await open({
    config: {
      answers: {
        office_available: { value: true },
        pick_office_paths: { value: ['/d/q1.xlsx', '/d/q2.ods'] },
        read_office_path: { bytes: b64(new TextEncoder().encode('PK\u0003\u0004xlsx')) },
        convert_office_pdf: { bytes: b64(pdf) },
        save_converter_outputs: { sequence: [{ value: null }, { value: '/out/Converted PDFs' }] },
      },
    },
  });
  await openConverter(page, 'excel');
  await addPicked(page, 'excel', 2);
  await page.selectOption(`${SCREEN('excel')} .office-setting:has-text("Scaling") select`, 'sheet');
  assert(await page.isVisible(`${SCREEN('excel')} .office-setting-warning`), 'fit-to-page warning');
  await page.selectOption(`${SCREEN('excel')} .office-setting:has-text("Orientation") select`, 'landscape');
  assertEqual(await page.textContent(mainButton('excel')), 'Convert & Preview', 'main button');
  await page.click(mainButton('excel'));
  await page.waitForSelector('.office-preview-dialog canvas.office-preview-canvas');
  assertEqual(
    (await calls(page, 'convert_office_pdf')).map((c) => c.args.excelSettings),
    [
      { pageSize: 'source', orientation: 'landscape', scale: 'sheet' },
      { pageSize: 'source', orientation: 'landscape', scale: 'sheet' },
    ],
    'spreadsheet settings sent',
  );
  assert(await page.evaluate(() => document.activeElement?.classList.contains('office-preview-close')), 'focus starts on the first button');
  assertEqual(await page.textContent('.office-preview-page'), '1 / 3', 'page count');
  const width = (zoom) => page.$eval(`.office-preview-canvas[data-zoom="${zoom}"]`, (c) => c.width);
  const at100 = await width(100);
  await page.click('.office-preview-toolbar button[aria-label="Zoom in"]');
  await page.waitForSelector('.office-preview-canvas[data-zoom="125"]');
  assert(Math.abs((await width(125)) / at100 - 1.25) < 0.02, 'zoom 125 % draws a quarter wider');
  for (let i = 0; i < 3; i++) await page.click('.office-preview-toolbar button[aria-label="Zoom out"]:not([disabled])');
  await page.waitForSelector('.office-preview-canvas[data-zoom="50"]');
  assertEqual(await page.textContent('.office-preview-zoom'), '50%', 'zoom stops at 50 %');
  assert(await page.isDisabled('.office-preview-toolbar button[aria-label="Zoom out"]'), 'no zoom below 50 %');
  await page.click('.office-preview-toolbar button[aria-label="Next page"]');
  await page.waitForSelector('.office-preview-canvas[data-page="2"]');
  await page.selectOption('.office-preview-toolbar select', '1');
  await page.waitForSelector('.office-preview-canvas[data-page="1"][data-zoom="100"]');
  // Tab and Shift+Tab stay inside the dialog.
  await page.focus('.office-preview-close');
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press('Tab');
    assert(await page.evaluate(() => !!document.activeElement?.closest('.office-preview-dialog')), `Tab ${i + 1} stays inside`);
  }
  await page.focus('.office-preview-close');
  await page.keyboard.press('Shift+Tab');
  assertEqual(await page.evaluate(() => document.activeElement?.textContent), 'Save 2 PDFs', 'Shift+Tab from the first goes to the last');
  await page.keyboard.press('Escape');
  await waitFor(page, () => !document.querySelector('.office-preview-dialog'), undefined, 'Escape closes');
  assert(await page.evaluate((sel) => document.activeElement === document.querySelector(sel), mainButton('excel')), 'focus returns to the main button');
  assertEqual(await page.textContent(mainButton('excel')), 'Preview PDF', 'outputs kept');
  await page.click(mainButton('excel'));
  await page.waitForSelector('.office-preview-dialog');
  assertEqual((await calls(page, 'convert_office_pdf')).length, 2, 'preview again without converting');
  await page.click('.office-preview-footer button.primary');
  await waitFor(page, () => window.__stub.invokes('save_converter_outputs').length === 1, undefined, 'first save');
  // The save ends when the dialog's buttons are usable again, or with the dialog gone.
  await waitFor(page, () => !document.querySelector('.office-preview-footer button.primary:disabled'), undefined, 'the first save ended');
  assert(await page.isVisible('.office-preview-dialog'), 'a cancelled save dialog keeps the preview open');
  await page.click('.office-preview-footer button.primary');
  await waitFor(page, () => !document.querySelector('.office-preview-dialog'), undefined, 'saved: dialog closes');
  assertEqual((await calls(page, 'save_converter_outputs'))[1].args.files.map((f) => f.name), ['q1.pdf', 'q2.pdf'], 'kept outputs saved');
  assert((await page.textContent(`${SCREEN('excel')} .saved-result-line`)).includes('/out/Converted PDFs'), 'saved location');
  assertEqual(page.errors, [], 'no page errors');
});

test('conversions: HTML sends its path and page settings; one result goes to save_pdf_as with the source protected', async ({ open }) => {
  const pdf = await makePdf(1, 'Html');
  const page = await open({
    config: {
      answers: {
        pick_html_paths: { sequence: [{ value: ['/w/page.html', '/w/notes.txt'] }, { value: [] }] },
        read_html_path: { bytes: b64(new TextEncoder().encode('<p>hi</p>')) },
        convert_html_pdf: { bytes: b64(pdf) },
        save_pdf_as: { value: '/out/page.pdf' },
        open_result_folder: { error: 'Unable to open folder' },
      },
    },
  });
  await openConverter(page, 'html');
  await addPicked(page, 'html', 1);
  assertEqual(await alertText(page, 'html'), 'notes.txt: Error: Choose HTML files.', 'wrong file named');
  await page.click(`${SCREEN('html')} .office-add-files`);
  await waitFor(page, () => window.__stub.invokes('pick_html_paths').length === 2, undefined, 'second pick');
  assertEqual(await cardStates(page, 'html'), ['waiting'], 'a cancelled dialog adds nothing');
  await page.selectOption(`${SCREEN('html')} .office-setting:has-text("Page size") select`, 'Letter');
  await page.selectOption(`${SCREEN('html')} .office-setting:has-text("Orientation") select`, 'landscape');
  await page.selectOption(`${SCREEN('html')} .office-setting:has-text("Margins") select`, '20');
  await page.uncheck(`${SCREEN('html')} .office-setting-check input`);
  await page.keyboard.press('Control+s');
  await waitFor(page, () => window.__stub.invokes('save_pdf_as').length === 1, undefined, 'saved');
  const convert = (await calls(page, 'convert_html_pdf'))[0].args;
  assertEqual([convert.sourcePath, convert.settings, convert.bytes.head], ['/w/page.html', { pageSize: 'Letter', landscape: true, marginMm: 20, background: false }, '<p>hi</p'], 'HTML call');
  const save = (await calls(page, 'save_pdf_as'))[0].args;
  assertEqual([save.suggestedName, save.protectedPaths, save.bytes.head.slice(0, 5)], ['page.pdf', ['/w/page.html'], '%PDF-'], 'single save');
  await page.click(`${SCREEN('html')} .saved-result-line button`);
  await waitFor(page, (sel) => document.querySelector(`${sel} .office-alert`)?.textContent === 'Unable to open folder', SCREEN('html'), 'folder failure in the alert');
  assertEqual((await calls(page, 'open_result_folder'))[0].args, { path: '/out' }, 'the file\u2019s folder opens');
  assertEqual(page.errors, [], 'no page errors');
});

test('conversions: Thai shows every text of the screens translated; file names stay as they are', async ({ open }) => {
  const page = await open({
    search: '?lang=th',
    config: {
      answers: {
        office_available: { value: false },
        pick_office_paths: { value: ['/d/งบ.xlsx', '/d/memo.txt'] },
        read_office_path: { bytes: b64(new TextEncoder().encode('PK\u0003\u0004xlsx')) },
      },
    },
  });
  const bad = [];
  const sweep = async (name) => {
    const found = await page.evaluate(untranslatedTexts, { kept: ['PDF', 'PDFs', 'HTML', 'CSS', 'LibreOffice', 'Office', 'Excel', 'Word', 'PowerPoint', 'ZIP', 'Letter'], userTexts: ['งบ.xlsx', 'memo.txt', '1-3,5'] });
    if (found.length) bad.push(`${name}: ${found.join(' | ')}`);
  };
  await openConverter(page, 'excel');
  await waitFor(page, (sel) => document.querySelector(`${sel} .office-unavailable`), SCREEN('excel'), 'unavailable alert');
  await addPicked(page, 'excel', 1);
  assert((await alertText(page, 'excel')).startsWith('memo.txt: '), 'file name kept in the alert');
  await sweep('Excel with a file and an add failure');
  await page.selectOption(`${SCREEN('excel')} .office-settings-panel select >> nth=2`, 'sheet');
  await page.selectOption(`${SCREEN('excel')} .office-settings-panel select >> nth=3`, 'range');
  await sweep('Excel in range mode');
  await openConverter(page, 'html');
  await sweep('HTML');
  await openConverter(page, 'word');
  await sweep('Word');
  assertEqual(bad, [], 'untranslated texts');
  assertEqual(await page.textContent(`${SCREEN('word')} .office-converter-title h2`), 'Word เป็น PDF', 'Thai title');
});

/** A Word document made here, with a line that the PDF must carry. */
async function makeDocx(line) {
  const doc = new Document({ sections: [{ children: [new Paragraph({ children: [new TextRun({ text: line, bold: true })] }), new Paragraph('Second paragraph.')] }] });
  return new Uint8Array(await Packer.toBuffer(doc));
}

test('conversions: the Word screen converts a .docx made now with the real LibreOffice, end to end through the recorded calls', async ({ open }) => {
  const line = 'Zarvo conversion check 4711';
  const docx = await makeDocx(line);
  const work = mkdtempSync(join(tmpdir(), 'zarvo-word-'));
  try {
    const page = await open({
      config: {
        answers: {
          office_available: { value: true },
          pick_office_paths: { value: ['/docs/report.docx'] },
          read_office_path: { bytes: b64(docx) },
          convert_office_pdf: { hold: true },
          save_pdf_as: { value: '/out/report.pdf' },
        },
      },
    });
    await openConverter(page, 'word');
    await addPicked(page, 'word', 1);
    await page.click(mainButton('word'));
    await waitFor(page, () => window.__stub.invokes('convert_office_pdf').length === 1, undefined, 'conversion asked');
    const sent = Buffer.from(await page.evaluate(() => window.__stub.sentBytes('convert_office_pdf', 0)), 'base64');
    assert(sent.equals(Buffer.from(docx)), 'the document travels unchanged');
    writeFileSync(join(work, 'input.docx'), sent);
    execFileSync('soffice', [`-env:UserInstallation=file://${join(work, 'profile')}`, '--headless', '--norestore', '--convert-to', 'pdf:writer_pdf_Export', '--outdir', work, join(work, 'input.docx')], { stdio: 'ignore', timeout: 180000 });
    const pdf = readFileSync(join(work, 'input.pdf'));
    assert(execFileSync('pdftotext', [join(work, 'input.pdf'), '-'], { encoding: 'utf8' }).includes(line), 'LibreOffice wrote the line');
    await page.evaluate((b) => window.__stub.release('convert_office_pdf', { bytes: b }), b64(pdf));
    await waitFor(page, () => window.__stub.invokes('save_pdf_as').length === 1, undefined, 'saved');
    const save = (await calls(page, 'save_pdf_as'))[0].args;
    assertEqual([save.suggestedName, save.protectedPaths, save.bytes.$bytes, save.bytes.head.slice(0, 5)], ['report.pdf', ['/docs/report.docx'], pdf.length, '%PDF-'], 'the converted PDF is saved unchanged');
    await page.waitForSelector(`${SCREEN('word')} .conversion-card[data-state="done"] .conversion-thumbnail canvas`);
    assert((await page.textContent(`${SCREEN('word')} .saved-result-line`)).includes('/out'), 'saved folder');
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
