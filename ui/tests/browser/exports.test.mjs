// The export screen: Word, Excel and PowerPoint files read back by their own libraries and by
// LibreOffice, Lock checked with qpdf, PDF/A through the stub, per-file pages, cancel, Thai texts.

import { execFileSync, spawnSync } from 'node:child_process';
import { PDFDocument } from 'pdf-lib';
import { assert, assertEqual, calls, test, waitFor } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { untranslatedTexts } from './translationSweep.mjs';
import {
  FROM,
  TABLE_ROWS,
  addFromDialog,
  blankPdf,
  cardStates,
  libreOfficeToPdf,
  openExportScreen,
  readBack,
  sentBytes,
  sentFiles,
  shown,
  tablePdf,
  tempFolder,
  writeTemp,
} from './exportsHelpers.mjs';

const near = (a, b, tolerance, message) => assert(Math.abs(a - b) <= tolerance, `${message}: ${a} is not within ${tolerance} of ${b}`);
const errorLine = (page) => page.$eval(`${shown}.export-error`, (e) => e.textContent).catch(() => '');

async function runAndWait(page, command, count) {
  await page.click(`${shown}.export-run`);
  await waitFor(page, ([c, n]) => window.__stub.invokes(c).length === n, [command, count], `${command} called ${count} times`);
}

test('exports: Word, Excel and PowerPoint files open in their own libraries and in LibreOffice', async ({ open }) => {
  const report = await tablePdf();
  const page = await open({
    config: {
      files: { '/p/report.pdf': report },
      answers: { pick_pdf_paths: { value: ['/p/report.pdf'] }, save_export_as: { value: '/out/report.any' } },
    },
  });
  const temp = tempFolder('zarvo-exports-');
  try {
    const saved = {};
    for (const [kind, ext, n] of [
      ['word', 'docx', 1],
      ['excel', 'xlsx', 2],
      ['powerpoint', 'pptx', 3],
    ]) {
      await openExportScreen(page, FROM[kind]);
      await addFromDialog(page, 1);
      await runAndWait(page, 'save_export_as', n);
      const call = (await calls(page, 'save_export_as'))[n - 1];
      assertEqual(call.args.suggestedName, `report.${ext}`, `${kind} name`);
      assertEqual(call.args.protectedPaths, ['/p/report.pdf'], `${kind} protects its input`);
      saved[kind] = writeTemp(temp.dir, `report.${ext}`, await sentBytes(page, 'save_export_as', n - 1));
      await waitFor(page, () => document.querySelector('.tool-screen:not([hidden]) .saved-result-line'), undefined, 'saved line');
      assertEqual(await cardStates(page), ['done'], `${kind} card done`);
    }

    const word = readBack('word', saved.word);
    assert(word.paragraphs.includes('Quarterly sales report'), `heading kept: ${JSON.stringify(word.paragraphs)}`);
    assert(word.paragraphs.includes('Landscape page'), 'second page text kept');
    assertEqual(word.tables, [TABLE_ROWS], 'the two-column rows become one table');
    assertEqual(word.sections.length, 2, 'one section per page');
    assertEqual([word.sections[0].landscape, word.sections[1].landscape], [false, true], 'orientation per page');
    assertEqual(word.sections[0].margin, 360, 'editable margins');
    assertEqual([word.creator, word.title], ['Zarvo PDF', 'Converted PDF'], 'document properties');

    const excel = readBack('excel', saved.excel);
    assertEqual(excel.sheets.map((s) => s.name), ['Page 1', 'Page 2'], 'one sheet per page');
    const cells = excel.sheets[0].cells;
    assertEqual(cells.A1.value, 'Quarterly sales report', 'heading cell');
    assertEqual([cells.A2.value, cells.B2.value], ['Item', 'Amount'], 'first table row');
    assertEqual([cells.B3.value, cells.B3.type], [1234.5, 'n'], 'grouped number is a number');
    assertEqual([cells.B4.value, cells.B4.type], [-7, 'n'], 'negative number is a number');
    assertEqual([cells.B5.value, cells.B5.type], ['007', 's'], 'leading zero stays text');
    assertEqual([cells.B6.value, cells.B6.type], ['1234567890123456', 's'], '16 digits stay text');
    assertEqual(cells.A1.font, 'Tahoma', 'cell font');
    assertEqual(excel.sheets[0].freeze, 'A2', 'first row frozen');
    assertEqual(excel.sheets[0].widths, { A: 24, B: 18 }, 'widths from the longest values');
    assertEqual(excel.creator, 'Zarvo PDF', 'workbook creator');

    const pptx = readBack('pptx', saved.powerpoint);
    const emu = (pt) => (pt / 72) * 914400;
    near(pptx.size[0], emu(595.28), 2000, 'slide width is the first page width');
    near(pptx.size[1], emu(841.89), 2000, 'slide height is the first page height');
    assertEqual(pptx.slides.map((s) => s.pictures.length), [1, 1], 'one page image per slide');
    const [x1, y1, w1, h1] = pptx.slides[0].pictures[0];
    near(x1, 0, 2000, 'first page x');
    near(y1, 0, 2000, 'first page y');
    near(w1, emu(595.28), 2000, 'first page width');
    near(h1, emu(841.89), 2000, 'first page height');
    const [x2, y2, w2, h2] = pptx.slides[1].pictures[0];
    const k = 595.28 / 841.89;
    near(w2, emu(595.28), 2000, 'landscape page scaled to the slide width');
    near(h2, emu(595.28) * k, 2000, 'landscape page height scaled');
    near(x2, 0, 2000, 'landscape page x');
    near(y2, (emu(841.89) - emu(595.28) * k) / 2, 2000, 'landscape page centred vertically');

    const pages = libreOfficeToPdf([saved.word, saved.excel, saved.powerpoint], temp.dir);
    assertEqual([pages[0], pages[2]], [2, 2], 'LibreOffice reads two pages of the document and two slides');
    assert(pages[1] >= 1, 'LibreOffice reads the workbook');
  } finally {
    temp.remove();
  }
});

test('exports: PowerPoint in editable mode writes text boxes and the Excel single sheet separates pages', async ({ open }) => {
  const report = await tablePdf();
  const page = await open({
    config: { files: { '/p/report.pdf': report }, answers: { pick_pdf_paths: { value: ['/p/report.pdf'] }, save_export_as: { value: '/out/r' } } },
  });
  const temp = tempFolder('zarvo-exports-');
  try {
    await openExportScreen(page, FROM.powerpoint);
    await addFromDialog(page, 1);
    await page.check(`${shown}.export-mode input[type=radio] >> nth=0`);
    await runAndWait(page, 'save_export_as', 1);
    const pptx = readBack('pptx', writeTemp(temp.dir, 'e.pptx', await sentBytes(page, 'save_export_as', 0)));
    assert(pptx.slides[0].texts.includes('Quarterly sales report') && pptx.slides[0].texts.includes('1,234.50'), `texts: ${pptx.slides[0].texts}`);
    assert(pptx.core.includes('Editable PDF text and images'), 'subject of an editable export');
    await waitFor(page, () => document.querySelector('.tool-screen:not([hidden]) .saved-result-line') && !document.querySelector('[data-busy=true]'), undefined, 'export ended');

    await openExportScreen(page, FROM.excel);
    await addFromDialog(page, 1);
    await page.uncheck(`${shown}.export-excel input[type=checkbox]`);
    await runAndWait(page, 'save_export_as', 2);
    const excel = readBack('excel', writeTemp(temp.dir, 'e.xlsx', await sentBytes(page, 'save_export_as', 1)));
    assertEqual(excel.sheets.map((s) => s.name), ['Extracted data'], 'one sheet');
    const cells = excel.sheets[0].cells;
    assertEqual(cells.A7?.value, undefined, 'an empty row between pages');
    assertEqual(cells.A8?.value, 'Landscape page', 'second page after the empty row');
    // The preview shows the first rows of page 1 in columns.
    const preview = await page.$$eval(`${shown}.export-preview tr`, (rows) => rows.map((r) => Array.from(r.cells, (c) => c.textContent)));
    assertEqual(preview.slice(1, 3), [TABLE_ROWS[0], TABLE_ROWS[1]], 'preview rows');
  } finally {
    temp.remove();
  }
});

test('lock: AES-256 revision 6 that opens only with the password; one file or a folder of several', async ({ open }) => {
  const [a, b] = await Promise.all([makePdf(2, 'A'), makePdf(1, 'B')]);
  const page = await open({
    config: {
      files: { '/p/a.pdf': a, '/p/b.pdf': b },
      answers: {
        pick_pdf_paths: { sequence: [{ value: ['/p/a.pdf'] }, { value: ['/p/b.pdf', '/p/A.PDF'] }] },
        save_pdf_as: { value: '/out/a-locked.pdf' },
        save_converter_outputs: { value: '/out/Locked PDFs' },
      },
    },
  });
  const temp = tempFolder('zarvo-lock-');
  try {
    await openExportScreen(page);
    await addFromDialog(page, 1);
    const run = `${shown}.export-run`;
    assert(await page.isDisabled(run), 'no password: disabled');
    assertEqual(await errorLine(page), 'Enter a password.', 'empty password message');
    await page.fill(`${shown}.export-lock input >> nth=0`, 'pässwörd');
    await page.fill(`${shown}.export-lock input >> nth=1`, 'password');
    assertEqual(await errorLine(page), 'Passwords do not match.', 'mismatch message');
    await page.fill(`${shown}.export-lock input >> nth=1`, 'pässwörd');
    assert(!(await page.isDisabled(run)), 'valid password: enabled');
    await runAndWait(page, 'save_pdf_as', 1);
    const call = (await calls(page, 'save_pdf_as'))[0];
    assertEqual(call.args.suggestedName, 'a-locked.pdf', 'locked name');
    const file = writeTemp(temp.dir, 'a-locked.pdf', await sentBytes(page, 'save_pdf_as', 0));
    const shownEncryption = execFileSync('qpdf', ['--show-encryption', '--password=pässwörd', file], { encoding: 'utf8' });
    assert(/R = 6/.test(shownEncryption), `revision 6: ${shownEncryption}`);
    assert(/AESv3/.test(shownEncryption), `AES-256: ${shownEncryption}`);
    const without = spawnSync('qpdf', ['--check', file], { encoding: 'utf8' });
    assert(without.status !== 0 && /password/i.test(without.stderr + without.stdout), 'needs the password');
    const wrong = spawnSync('qpdf', ['--check', '--password=wrong', file], { encoding: 'utf8' });
    assert(wrong.status !== 0, 'a wrong password does not open it');

    // A second add: the same path in another case is passed over; two outputs go into a folder.
    await addFromDialog(page, 2);
    await runAndWait(page, 'save_converter_outputs', 1);
    const outputs = await sentFiles(page, 'save_converter_outputs', 0);
    assertEqual(outputs.map((f) => f.name), ['a-locked.pdf', 'b-locked.pdf'], 'outputs');
    assertEqual((await calls(page, 'save_converter_outputs'))[0].args.folderName, 'Locked PDFs', 'folder name');
    const second = writeTemp(temp.dir, 'b-locked.pdf', outputs[1].bytes);
    assert(spawnSync('qpdf', ['--check', '--password=pässwörd', second]).status === 0, 'the second file opens with the password');
    // Pressing the button again saves the kept outputs without locking again (new locking would
    // give other bytes: the owner password is random).
    await runAndWait(page, 'save_converter_outputs', 2);
    const again = await sentFiles(page, 'save_converter_outputs', 1);
    assert(again.every((f, i) => f.bytes.equals(outputs[i].bytes)), 'the same outputs saved again');
    // A change of the password drops them: the next press locks anew.
    await page.fill(`${shown}.export-lock input >> nth=0`, 'other');
    await page.fill(`${shown}.export-lock input >> nth=1`, 'other');
    await runAndWait(page, 'save_converter_outputs', 3);
    const relocked = await sentFiles(page, 'save_converter_outputs', 2);
    assert(!relocked[0].bytes.equals(outputs[0].bytes), 'locked again');
    const third = writeTemp(temp.dir, 'a-relocked.pdf', relocked[0].bytes);
    assert(spawnSync('qpdf', ['--check', '--password=other', third]).status === 0, 'the new password opens it');

    // Leaving the Lock screen forgets the password.
    await openExportScreen(page, FROM.word);
    await openExportScreen(page);
    assertEqual(await page.inputValue(`${shown}.export-lock input >> nth=0`), '', 'password emptied');
  } finally {
    temp.remove();
  }
});

test('exports: per-file pages, a failing file, an empty selection and an invalid one', async ({ open }) => {
  const [one, blank, three] = await Promise.all([tablePdf(), blankPdf(), tablePdf()]);
  const page = await open({
    config: {
      files: { '/p/one.pdf': one, '/p/blank.pdf': blank, '/p/three.pdf': three },
      answers: { pick_pdf_paths: { value: ['/p/one.pdf', '/p/blank.pdf', '/p/three.pdf'] }, save_converter_outputs: { value: '/out/Converted Files' } },
    },
  });
  await openExportScreen(page, FROM.word);
  await addFromDialog(page, 3);
  const pages = `${shown}.export-pages input`;
  // The third file, selected, exports only its second page.
  await page.click(`${shown}.export-card >> nth=2 >> .export-select`);
  await page.fill(pages, '9');
  assertEqual(await errorLine(page), 'Error: Page range is outside the document.', 'invalid selection');
  assert(await page.isDisabled(`${shown}.export-run`), 'invalid selection disables the button');
  await page.fill(pages, '2');
  await runAndWait(page, 'save_converter_outputs', 1);
  assertEqual(await cardStates(page), ['done', 'error', 'done'], 'states');
  const cardError = await page.$eval(`${shown}.export-card[data-state=error] .export-state`, (e) => e.textContent);
  assertEqual(cardError, 'This page has no extractable text. Use Page images or OCR first.', 'failure on its card');
  assertEqual(await errorLine(page), 'Could not convert these files: blank.pdf', 'failed list');
  const first = await sentFiles(page, 'save_converter_outputs', 0);
  assertEqual(first.map((f) => f.name), ['one.docx', 'three.docx'], 'two outputs');
  assertEqual((await calls(page, 'save_converter_outputs'))[0].args.folderName, 'Converted Files', 'folder');
  const temp = tempFolder('zarvo-exports-');
  try {
    const word = readBack('word', writeTemp(temp.dir, 'three.docx', first[1].bytes));
    assertEqual([word.sections.length, word.paragraphs], [1, ['Landscape page']], 'only page 2 of the third file');
  } finally {
    temp.remove();
  }
  // Nothing is kept after a failure: the button converts again; an empty selection is passed over.
  await page.click(`${shown}.export-card >> nth=1 >> .export-select`);
  await page.fill(pages, '');
  await runAndWait(page, 'save_converter_outputs', 2);
  assertEqual(await cardStates(page), ['done', 'ready', 'done'], 'blank selection passed over');
  assertEqual(await errorLine(page), '', 'no failure');
});

test('pdfa: unavailable, failing, wrong page count, and cancel during the second of three files', async ({ open }) => {
  const [doc, two] = await Promise.all([makePdf(1, 'A'), makePdf(2, 'Two')]);
  const b64 = (bytes) => Buffer.from(bytes).toString('base64');
  const unavailable = await open({ config: { files: { '/p/a.pdf': doc }, answers: { pdfa_available: { value: false }, pick_pdf_paths: { value: ['/p/a.pdf'] } } } });
  await openExportScreen(unavailable, FROM.pdfa);
  await addFromDialog(unavailable, 1);
  await waitFor(unavailable, () => document.querySelector('.tool-screen:not([hidden]) .export-unavailable'), undefined, 'unavailable text');
  assertEqual(await unavailable.textContent(`${shown}.export-unavailable`), 'PDF/A conversion and validation components are unavailable.', 'text');
  assert(await unavailable.isDisabled(`${shown}.export-run`), 'button disabled');

  const page = await open({
    config: {
      files: { '/p/a.pdf': doc, '/p/b.pdf': doc, '/p/c.pdf': doc },
      answers: {
        pdfa_available: { value: true },
        pick_pdf_paths: { value: ['/p/a.pdf'] },
        convert_pdfa: { sequence: [{ error: 'The converted file did not pass PDF/A-2b validation.' }, { bytes: b64(two) }] },
        cancel_office_conversion: { value: null },
        save_pdf_as: { value: '/out/a-pdfa.pdf' },
      },
    },
  });
  await openExportScreen(page, FROM.pdfa);
  await addFromDialog(page, 1);
  await waitFor(page, () => !document.querySelector('.tool-screen:not([hidden]) .export-run').disabled, undefined, 'available');
  await page.click(`${shown}.export-run`);
  await waitFor(page, () => document.querySelector('.tool-screen:not([hidden]) .export-card[data-state=error]'), undefined, 'back-end failure');
  assertEqual(await page.textContent(`${shown}.export-card .export-state`), 'The converted file did not pass PDF/A-2b validation.', 'back-end text');
  // The page sent an image-only PDF of the selected page.
  const sent = await PDFDocument.load(await sentBytes(page, 'convert_pdfa', 0));
  assertEqual(sent.getPages().map((p) => [Math.round(p.getWidth()), Math.round(p.getHeight())]), [[300, 400]], 'one page of the original size');
  const temp = tempFolder('zarvo-pdfa-');
  try {
    const source = writeTemp(temp.dir, 'source.pdf', await sentBytes(page, 'convert_pdfa', 0));
    const list = execFileSync('pdfimages', ['-list', source], { encoding: 'utf8' }).trim().split('\n').slice(2);
    assertEqual(list.length, 1, 'one page image');
    assertEqual(list[0].trim().split(/\s+/).slice(3, 5), ['1250', '1667'], 'rendered at 300 dpi');
  } finally {
    temp.remove();
  }
  await page.click(`${shown}.export-run`);
  await waitFor(page, () => window.__stub.invokes('convert_pdfa').length === 2 && !document.querySelector('[data-busy=true]'), undefined, 'second run');
  await waitFor(page, () => document.querySelector('.tool-screen:not([hidden]) .export-card[data-state=error]'), undefined, 'page count failure');
  assertEqual(await page.textContent(`${shown}.export-card .export-state`), 'Converted page count does not match the selection.', 'page count text');
  assertEqual((await calls(page, 'save_pdf_as')).length, 0, 'nothing saved on failure');

  // Cancel while the back-end converts the second of three files.
  const third = await open({
    config: {
      files: { '/p/a.pdf': doc, '/p/b.pdf': doc, '/p/c.pdf': doc },
      answers: {
        pdfa_available: { value: true },
        pick_pdf_paths: { value: ['/p/a.pdf', '/p/b.pdf', '/p/c.pdf'] },
        convert_pdfa: { sequence: [{ bytes: b64(doc) }, { hold: true }] },
        cancel_office_conversion: { value: null },
        save_converter_outputs: { value: '/out/Converted Files' },
      },
    },
  });
  await openExportScreen(third, FROM.pdfa);
  await addFromDialog(third, 3);
  await waitFor(third, () => !document.querySelector('.tool-screen:not([hidden]) .export-run').disabled, undefined, 'available');
  await third.click(`${shown}.export-run`);
  await waitFor(third, () => window.__stub.invokes('convert_pdfa').length === 2, undefined, 'second conversion running');
  assertEqual(await cardStates(third), ['done', 'running', 'ready'], 'second file running');
  await third.click(`${shown}.export-cancel`);
  await waitFor(third, () => window.__stub.invokes('cancel_office_conversion').length === 1, undefined, 'cancel sent');
  const jobs = (await calls(third, 'convert_pdfa')).map((c) => c.args.jobId);
  assertEqual((await calls(third, 'cancel_office_conversion'))[0].args.jobId, jobs[1], 'the running job is cancelled');
  await third.evaluate(() => window.__stub.release('convert_pdfa', { error: 'Conversion cancelled' }));
  await waitFor(third, () => document.querySelector('.tool-screen:not([hidden]) .export-run'), undefined, 'run ended');
  assertEqual(await cardStates(third), ['done', 'ready', 'ready'], 'the running file is ready again');
  assertEqual((await calls(third, 'convert_pdfa')).length, 2, 'the third file never started');
  assertEqual((await calls(third, 'save_converter_outputs')).length, 0, 'nothing saved');
  assertEqual(await errorLine(third), '', 'no message');
});

test('exports: Thai texts on every kind of the export screen', async ({ open }) => {
  const doc = await tablePdf();
  const page = await open({ search: '?lang=th', config: { files: { '/p/report.pdf': doc }, answers: { pdfa_available: { value: true }, pick_pdf_paths: { value: ['/p/report.pdf'] } } } });
  const kept = ['ZIP', 'Zarvo', 'PDFs', 'PDF', 'PDF/A', 'PDF/A-2b', 'AES-256', 'veraPDF', 'OCR', 'DPI', 'Word', 'Excel', 'PowerPoint', 'JPG', 'PNG'];
  const bad = [];
  await openExportScreen(page);
  for (const [name, position] of [['lock'], ['word', FROM.word], ['excel', FROM.excel], ['powerpoint', FROM.powerpoint], ['pdfa', FROM.pdfa]]) {
    if (position) {
      await page.click('.converter-button');
      await page.click(`.converter-menu .converter-group:nth-of-type(2) button:nth-of-type(${position})`);
    }
    await page.waitForSelector(`${shown}.export-screen[data-export-kind=${name}]`);
    await addFromDialog(page, 1);
    if (name === 'powerpoint') await page.check(`${shown}.export-mode input[type=radio] >> nth=1`);
    const found = await page.evaluate(untranslatedTexts, { kept, userTexts: ['report.pdf', '/p/report.pdf'] });
    if (found.length) bad.push(`${name}: ${found.join(' | ')}`);
  }
  assertEqual(bad, [], 'untranslated texts');
  assert((await page.textContent(`${shown}.export-heading h2`)) !== 'PDF to PDF/A', 'title translated');
});
