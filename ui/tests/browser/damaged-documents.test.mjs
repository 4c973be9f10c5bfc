// Damaged files in the real page against the shell stub: page trees that loop, share nodes or nest
// 20,000 levels deep, run through the tool screens, the main window's page operations, its print
// hand-over and the print window's document load; and files with garbled bytes, which the viewer
// and the print window read alike. Every outcome is the pages the viewer shows or the damaged-file
// sentence: no parser's or engine's own text, no notice with two full stops.

import { assert, assertEqual, b64, calls, decidedPageCount, test, toastText, waitFor, waitForTabs } from './harness.mjs';
import { FROM, addFromDialog, openExportScreen, readBack, tempFolder, writeTemp } from './exportsHelpers.mjs';
import { openTool, pageTexts, sentBytes, sentFiles, shown, waitIdle } from './pageToolsHelpers.mjs';
import { A4, CAPS, openPrintWindow, PRINTERS } from './printHelpers.mjs';
import { deepTreePdf, garbledFirstPagePdf, garbledTablePdf, loopedTreePdf, numberedTexts, sharedTreePdf, TREE_PAGES } from './treeFixtures.mjs';
import { openPaths, openViewer, shownPageCounts, waitForPageCanvas, watchPageCounts } from './viewerHelpers.mjs';

const DAMAGED_PDF = 'This PDF is damaged and could not be read.';
const RAW = /Maximum call stack|line:\d+ col:\d+|Failed to parse|Invalid PDF structure|circular reference|\.\./;

/** The damaged trees as files of the stub, with the pages the viewer shows of each. */
async function treeFiles() {
  const [looped, shared, deep] = await Promise.all([loopedTreePdf(), sharedTreePdf(), deepTreePdf(20_000)]);
  return {
    files: { '/t/looped.pdf': looped, '/t/shared.pdf': shared, '/t/deep.pdf': deep },
    kinds: [
      ['looped', TREE_PAGES.looped],
      ['shared', TREE_PAGES.shared],
      ['deep', TREE_PAGES.deep],
    ],
  };
}

/** Fails when the page shows a parser's or engine's text anywhere, or has thrown. */
async function assertNoRawText(page, where) {
  const text = await page.evaluate(() => document.body.innerText);
  const raw = RAW.exec(text);
  assert(!raw, `${where}: the page shows "${raw?.[0]}" in ${JSON.stringify(text.slice(Math.max(0, (raw?.index ?? 0) - 80), (raw?.index ?? 0) + 80))}`);
  assertEqual(page.errors, [], `${where}: no page errors`);
}

const setPick = (page, command, paths) => page.evaluate(([c, p]) => window.__stub.setAnswer(c, { value: p }), [command, paths]);
const documentName = (name) => `${shown} .tool-document-name[title="${name}"]`;

test('damaged trees: split and reorder show and save the pages the viewer shows', async ({ browser, origin }) => {
  const { files, kinds } = await treeFiles();
  for (const tool of ['split', 'reorder']) {
    const page = await openTool(browser, origin, { files, answers: { save_split_pdfs: { value: '/out/split' }, save_pdf_as: { value: '/out/reordered.pdf' } }, tool });
    try {
      for (const [i, [kind, pages]] of kinds.entries()) {
        await setPick(page, 'pick_pdf_paths', [`/t/${kind}.pdf`]);
        await page.click(`${shown} .tool-pick`);
        await page.waitForSelector(documentName(`${kind}.pdf`));
        await waitIdle(page);
        const thumbs = tool === 'split' ? `${shown} .split-page canvas` : `${shown} .reorder-card canvas`;
        await waitFor(page, ([s, n]) => document.querySelectorAll(s).length === n, [thumbs, pages.length], `${tool} ${kind}: ${pages.length} pages drawn`);
        if (tool === 'split') {
          await page.click(`${shown} .split-mode input[value="every"]`);
          await page.click(`${shown} .merge-save`);
          const outputs = await sentFiles(page, 'save_split_pdfs', i);
          assertEqual(outputs.map((f) => pageTexts(f.bytes)), pages.map((p) => [p]), `split ${kind}: one file per page the viewer shows`);
        } else {
          await page.click(`${shown} .merge-save`);
          assertEqual(pageTexts(await sentBytes(page, 'save_pdf_as', i)), pages, `reorder ${kind}: the pages the viewer shows`);
        }
        await page.waitForSelector(`${shown} .saved-result-line`);
        await assertNoRawText(page, `${tool} ${kind}`);
      }
    } finally {
      await page.closeContext();
    }
  }
});

test('damaged trees: merge and compress work on the pages the viewer shows', async ({ browser, origin }) => {
  const { files, kinds } = await treeFiles();
  const merge = await openTool(browser, origin, { files, answers: { save_pdf_as: { value: '/out/merged.pdf' } }, tool: 'merge' });
  try {
    for (const [i, [kind, pages]] of kinds.entries()) {
      await setPick(merge, 'pick_pdf_paths', [`/t/${kind}.pdf`, `/t/${kind}.pdf`]);
      await merge.click(`${shown} .tool-pick`);
      await waitIdle(merge);
      await waitFor(merge, (s) => document.querySelectorAll(s).length === 2, `${shown} .merge-file-name`, `merge ${kind}: two rows`);
      await merge.click(`${shown} .merge-save`);
      assertEqual(pageTexts(await sentBytes(merge, 'save_pdf_as', i)), [...pages, ...pages], `merge ${kind}: the file twice`);
      await assertNoRawText(merge, `merge ${kind}`);
      await merge.click(`${shown} button:text-is("Clear List")`);
    }
  } finally {
    await merge.closeContext();
  }

  const compress = await openTool(browser, origin, { files, answers: { save_pdf_as: { value: '/out/compressed.pdf' } }, tool: 'compress' });
  try {
    for (const [i, [kind, pages]] of kinds.entries()) {
      await setPick(compress, 'pick_pdf_paths', [`/t/${kind}.pdf`]);
      await compress.click(`${shown} .tool-pick`);
      await waitIdle(compress);
      await compress.click(`${shown} .compress-start`);
      await waitFor(compress, (s) => Array.from(document.querySelectorAll(`${s} .compress-state`)).every((e) => /done|unchanged|error/.test(e.className)), `${shown} .compress-card`, `compress ${kind}: finished`);
      await waitIdle(compress);
      const state = await compress.$eval(`${shown} .compress-card .compress-state`, (e) => e.className.replace('compress-state ', ''));
      assert(state === 'done' || state === 'unchanged', `compress ${kind}: ${state}`);
      await compress.click(`${shown} .compress-save`);
      assertEqual(pageTexts(await sentBytes(compress, 'save_pdf_as', i)), pages, `compress ${kind}: the pages the viewer shows`);
      await assertNoRawText(compress, `compress ${kind}`);
      await compress.click(`${shown} .compress-card button[title="Remove file"]`);
    }
  } finally {
    await compress.closeContext();
  }
});

test('damaged trees: Lock, PDF to Word and PDF to images work on the pages the viewer shows', async ({ open }) => {
  const { files, kinds } = await treeFiles();
  const page = await open({ config: { files, answers: { save_pdf_as: { value: '/out/locked.pdf' }, save_export_as: { value: '/out/doc.docx' }, save_converter_outputs: { value: '/out/images' } } } });
  const temp = tempFolder('zarvo-damaged-');
  try {
    await openExportScreen(page);
    await page.fill(`${shown} .export-lock input >> nth=0`, 'secret');
    await page.fill(`${shown} .export-lock input >> nth=1`, 'secret');
    for (const [i, [kind, pages]] of kinds.entries()) {
      await setPick(page, 'pick_pdf_paths', [`/t/${kind}.pdf`]);
      await addFromDialog(page, 1);
      await page.click(`${shown} .export-run`);
      await waitFor(page, (n) => window.__stub.invokes('save_pdf_as').length === n, i + 1, `lock ${kind}: saved`);
      assertEqual(pageTexts(await sentBytes(page, 'save_pdf_as', i), 'secret'), pages, `lock ${kind}: the pages the viewer shows`);
      await assertNoRawText(page, `lock ${kind}`);
      await page.click(`${shown} .export-remove`);
    }

    await openExportScreen(page, FROM.word);
    for (const [i, [kind, pages]] of kinds.entries()) {
      await setPick(page, 'pick_pdf_paths', [`/t/${kind}.pdf`]);
      await addFromDialog(page, 1);
      await page.click(`${shown} .export-run`);
      await waitFor(page, (n) => window.__stub.invokes('save_export_as').length === n, i + 1, `Word ${kind}: saved`);
      const docx = writeTemp(temp.dir, `${kind}.docx`, await sentBytes(page, 'save_export_as', i));
      const paragraphs = readBack('word', docx).paragraphs.filter((p) => /^Page \d$/.test(p));
      assertEqual(paragraphs, pages, `Word ${kind}: the text of the pages the viewer shows`);
      await assertNoRawText(page, `Word ${kind}`);
      await page.click(`${shown} .export-remove`);
    }

    await page.click('.converter-button');
    await page.click(`.converter-menu .converter-group:nth-of-type(2) button:nth-of-type(${FROM.images})`);
    await page.waitForSelector(`${shown} .image-screen[data-image-mode=pdf]`);
    for (const [i, [kind, pages]] of kinds.entries()) {
      await page.evaluate(([path, bytes]) => {
        window.__stub.setAnswer('pick_converter_paths', { value: [path] });
        window.__stub.setAnswer('read_converter_path', { bytes });
      }, [`/t/${kind}.pdf`, b64(files[`/t/${kind}.pdf`])]);
      await page.click(`${shown} .image-add`);
      await waitFor(page, (n) => document.querySelectorAll('.tool-screen:not([hidden]) .pdf-page-card canvas').length === n, pages.length, `images ${kind}: ${pages.length} pages drawn`);
      await page.click(`${shown} .export-run`);
      await waitFor(page, (n) => window.__stub.invokes('save_converter_outputs').length === n, i + 1, `images ${kind}: saved`);
      const images = await page.evaluate((n) => window.__stub.sentFiles('save_converter_outputs', n), i);
      assertEqual(images.length, pages.length, `images ${kind}: one image per page the viewer shows`);
      await assertNoRawText(page, `images ${kind}`);
      await page.click(`${shown} .export-remove`);
    }
  } finally {
    temp.remove();
  }
});

/** The print window's page answered with these bytes as the document: its sheet count once drawn, or its error. */
async function printWindowReading(browser, origin, bytes) {
  const page = await openPrintWindow(browser, origin, {
    answers: {
      print_document_info: { value: { name: 'damaged.pdf', currentPage: 1, ready: true, error: null, lowResolution: false } },
      take_print_job: { bytes: b64(bytes) },
      native_printers: { value: PRINTERS },
      native_printer_capabilities: { value: CAPS },
      native_print_layout: { value: A4 },
    },
  });
  try {
    await waitFor(page, () => /\/ \d+$/.test(document.querySelector('.native-print-sheet-number')?.textContent ?? '') || document.querySelector('.native-print-status-body')?.textContent, undefined, 'the document loaded or refused');
    const text = (selector) => page.$eval(selector, (e) => e.textContent).catch(() => '');
    const reading = { sheets: await text('.native-print-sheet-number'), error: await text('.native-print-status-body') };
    await assertNoRawText(page, 'print window');
    return reading;
  } finally {
    await page.closeContext();
  }
}

/** Ctrl+P in the main window: the bytes handed to the print window, or the failure it was told. */
async function printHandOver(page, n) {
  await page.keyboard.press('Control+p');
  await waitFor(page, (k) => window.__stub.invokes('set_print_document').length + window.__stub.invokes('fail_print_document').length === k, n + 1, 'the print hand-over');
  const failed = await calls(page, 'fail_print_document');
  if (failed.length > 0) return { error: failed[failed.length - 1].args.error };
  return { bytes: await sentBytes(page, 'set_print_document', n) };
}

const pageCount = decidedPageCount;

test('damaged trees: the main window prints, extracts, deletes and rotates the pages it shows, and the print window reads the same pages', async ({ browser, origin }) => {
  const looped = await loopedTreePdf({ pages: 12, loopAt: 10 });
  // [kind, file, its pages, it opens from its repaired copy]: a tree that is only too deep for
  // pdf-lib's page code is not damaged, and opens as it is.
  const trees = [
    ['looped', looped, numberedTexts(12), true],
    ['shared', await sharedTreePdf(), TREE_PAGES.shared, true],
    ['deep', await deepTreePdf(20_000), TREE_PAGES.deep, false],
  ];
  for (const [kind, bytes, pages, repaired] of trees) {
    const page = await openViewer(browser, origin, {
      config: {
        files: { [`/t/${kind}.pdf`]: bytes },
        storage: { 'zarvo-thumbnails': 'false' },
        answers: { open_print_preview: { value: 'job-1' }, set_print_document: { value: true }, fail_print_document: { value: null } },
      },
    });
    try {
      await watchPageCounts(page);
      await openPaths(page, [`/t/${kind}.pdf`]);
      await waitForTabs(page, 1);
      await waitForPageCanvas(page, 1);
      // Page 1 may be drawn before the pages are decided; the count shows once they are, and only then.
      assertEqual(await pageCount(page), `/ ${pages.length}`, `${kind}: the viewer's pages`);
      assertEqual(await shownPageCounts(page), [`/ ${pages.length}`], `${kind}: the one count shown since the file was opened`);
      // A damaged tree is decided once while the file opens: the tab holds the repaired copy.
      assertEqual(!!(await page.$('.tab.active .tab-modified')), repaired, `${kind}: opened from its repaired copy`);
      if (repaired) assertEqual(await toastText(page), 'PDF recovered automatically in memory. Use Save As to save a repaired copy.', `${kind}: the repair announced`);

      const printed = await printHandOver(page, 0);
      assertEqual(printed.error, undefined, `${kind}: printing prepared the document`);
      assertEqual(pageTexts(printed.bytes), pages, `${kind}: the printed pages`);
      assertEqual((await printWindowReading(browser, origin, printed.bytes)).sheets, `1 / ${pages.length}`, `${kind}: the print window reads the same pages`);

      await page.click('[data-ribbon-tab="Pages"]');
      await page.click('.ribbon-tool[title="Extract"]');
      await page.click('.ribbon-tool[title="Extract Current Page"]');
      await waitForTabs(page, 2);
      assertEqual(await toastText(page), 'Page extracted into a new document. Use Save As to save it.', `${kind}: extracted`);
      assertEqual(await pageCount(page), '/ 1', `${kind}: one page extracted`);
      await page.click(`.tabs .tab-name[title="${kind}.pdf"]`);
      await waitFor(page, (n) => document.querySelector('.doc-controls .page-count')?.textContent === `/ ${n}`, pages.length, `${kind}: back to the file`);

      await page.click('[data-ribbon-tab="Pages"]');
      await page.click('.ribbon-tool[title="Delete Pages"]');
      await page.click('.ribbon-tool[title="Delete Current Page"]');
      await waitFor(page, (n) => document.querySelector('.doc-controls .page-count')?.textContent === `/ ${n}`, pages.length - 1, `${kind}: a page deleted`);
      assertEqual(await toastText(page), 'Document changed in memory. Use Save As to save a copy.', `${kind}: delete announced`);
      await page.click('.doc-controls button[title="Undo"]');
      await waitFor(page, (n) => document.querySelector('.doc-controls .page-count')?.textContent === `/ ${n}`, pages.length, `${kind}: the delete undone`);

      await page.click('[data-ribbon-tab="View"]');
      await page.click('.ribbon-tool[title="Rotate Right"]');
      await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Rotated 1 page(s). Save to keep changes.', undefined, `${kind}: rotated`);
      assertEqual(await pageCount(page), `/ ${pages.length}`, `${kind}: every page kept`);
      await assertNoRawText(page, kind);
    } finally {
      await page.closeContext();
    }
  }
});

test('garbled bytes: the viewer and the print window read the same pages, and a tool that cannot read the file says so in one sentence', async ({ browser, origin }) => {
  const table = await garbledTablePdf();
  const firstPage = await garbledFirstPagePdf();
  const page = await openViewer(browser, origin, {
    config: {
      files: { '/g/table.pdf': table, '/g/first.pdf': firstPage },
      answers: { open_print_preview: { value: 'job-1' }, set_print_document: { value: true }, fail_print_document: { value: null } },
    },
  });
  try {
    // A cross-reference table only pdf.js can rebuild: every page shows and prints as it is.
    await openPaths(page, ['/g/table.pdf']);
    await waitForTabs(page, 1);
    await waitForPageCanvas(page, 1);
    assertEqual(await pageCount(page), '/ 8', 'the viewer reads every page');
    const printed = await printHandOver(page, 0);
    assertEqual(printed.error, undefined, 'printing hands the file on');
    assert(printed.bytes.equals(table), 'the file is printed as the viewer reads it');
    assertEqual((await printWindowReading(browser, origin, printed.bytes)).sheets, '1 / 8', 'the print window reads the same pages');
    await page.click('[data-ribbon-tab="Pages"]');
    await page.click('.ribbon-tool[title="Delete Pages"]');
    await page.click('.ribbon-tool[title="Delete Current Page"]');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent.startsWith('Cannot delete page'), undefined, 'the delete refused');
    assertEqual(await toastText(page), `Cannot delete page: ${DAMAGED_PDF.slice(0, -1)}. Original file unchanged.`, 'one sentence for the reason, one full stop');
    await page.click('[data-ribbon-tab="View"]');
    await page.click('.ribbon-tool[title="Rotate Right"]');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent.startsWith('Rotation failed'), undefined, 'the rotation refused');
    assertEqual(await toastText(page), `Rotation failed: ${DAMAGED_PDF}`, 'the rotation refusal');
    await assertNoRawText(page, 'garbled table');

    // A tree pdf.js can read no page of: the viewer opens pdf-lib's repair, and prints that.
    await openPaths(page, ['/g/first.pdf']);
    await waitForTabs(page, 2);
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'PDF recovered automatically in memory. Use Save As to save a repaired copy.', undefined, 'the repair announced');
    assertEqual(await pageCount(page), '/ 3', 'the pages pdf-lib reaches, not one made-up blank page');
    await waitForPageCanvas(page, 1);
    const repaired = await printHandOver(page, 1);
    assertEqual(repaired.error, undefined, 'printing the repaired document');
    assertEqual((await printWindowReading(browser, origin, repaired.bytes)).sheets, '1 / 3', 'the print window reads the same pages');
    await assertNoRawText(page, 'garbled first page');
  } finally {
    await page.closeContext();
  }
  // The print window handed a file of which pdf.js can read no page says so, and shows no made-up page.
  const refused = await printWindowReading(browser, origin, firstPage);
  assertEqual(refused.error, DAMAGED_PDF, 'the print window refuses in one sentence');
  assertEqual(refused.sheets, '–', 'no sheet of a made-up page');
});
