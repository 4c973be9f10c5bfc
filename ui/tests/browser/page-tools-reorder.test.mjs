// Reorder in the tools host: clicks with Ctrl and Shift, moving, dragging, Delete, undo and redo,
// and the saved file read with qpdf and pdftotext; a 1,000-page document draws only what is near.

import { PDFDocument, StandardFonts } from 'pdf-lib';
import { assert, assertEqual, test, waitFor } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { callArgs, openTool, pageTexts, qpdfPages, sentBytes, shown, waitIdle } from './pageToolsHelpers.mjs';

const cards = `${shown} .reorder-card`;
const order = (page) => page.$$eval(cards, (els) => els.map((e) => Number(e.dataset.original)));
const selectedOriginals = (page) => page.$$eval(`${cards}[aria-selected="true"]`, (els) => els.map((e) => Number(e.dataset.original)));
const card = (original) => `${cards}[data-original="${original}"]`;

async function clickCard(page, original, modifiers = []) {
  const box = await page.$eval(card(original), (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height - 18 };
  });
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(box.x, box.y);
  for (const m of modifiers) await page.keyboard.up(m);
}

async function dragTo(page, fromOriginal, toOriginal, { release = true } = {}) {
  const centre = (o) =>
    page.$eval(card(o), (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
  const from = await centre(fromOriginal);
  const to = await centre(toOriginal);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(from.x + ((to.x - from.x) * i) / 10, from.y + ((to.y - from.y) * i) / 10);
  await page.waitForSelector('.reorder-ghost');
  if (release) await page.mouse.up();
}

test('reorder: Ctrl and Shift clicks, move, Delete, undo and redo, a drag and a card turn give the saved order and /Rotate', async ({ browser, origin }) => {
  const doc = await makePdf(6, 'Page');
  const page = await openTool(browser, origin, {
    files: { '/docs/doc.pdf': doc },
    answers: { save_pdf_as: { value: '/out/doc-reordered.pdf' } },
    document: '/docs/doc.pdf',
    tool: 'reorder',
  });
  await waitFor(page, (c) => document.querySelectorAll(`${c} canvas`).length === 6, cards, 'six thumbnails');
  assertEqual(await order(page), [1, 2, 3, 4, 5, 6], 'initial order');

  // Pages 5 and 2 (selected in that order) moved to position 1 come first as 2, 5.
  await clickCard(page, 5);
  await clickCard(page, 2, ['Control']);
  assertEqual(await selectedOriginals(page), [2, 5], 'Ctrl-click adds');
  await page.fill(`${shown} .reorder-move input`, '6');
  assert(await page.isDisabled(`${shown} .reorder-toolbar button:text-is("Move")`), 'position 6 is past the last one two pages can take (5)');
  await page.fill(`${shown} .reorder-move input`, '1');
  await page.click(`${shown} .reorder-toolbar button:text-is("Move")`);
  assertEqual(await order(page), [2, 5, 1, 3, 4, 6], 'moved to the front in list order');

  // Shift-click from the anchor selects the span shown; Delete removes it; undo and redo.
  await clickCard(page, 1);
  await clickCard(page, 4, ['Shift']);
  assertEqual(await selectedOriginals(page), [1, 3, 4], 'Shift selects the span');
  await page.keyboard.press('Delete');
  assertEqual(await order(page), [2, 5, 6], 'deleted');
  await page.keyboard.press('Control+z');
  assertEqual(await order(page), [2, 5, 1, 3, 4, 6], 'undone');
  await page.keyboard.press('Control+y');
  assertEqual(await order(page), [2, 5, 6], 'redone');
  await page.keyboard.press('Control+Shift+z');
  assertEqual(await order(page), [2, 5, 6], 'nothing more to redo');
  await page.keyboard.press('Control+z');
  assertEqual(await order(page), [2, 5, 1, 3, 4, 6], 'undone again');

  // Every page selected: Delete is refused.
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Delete');
  assertEqual(await page.textContent(`${shown} .merge-footer .merge-error`), 'Keep at least one page.', 'refusal');
  assertEqual(await order(page), [2, 5, 1, 3, 4, 6], 'nothing deleted');

  // A drag that ends with Escape changes nothing; a released drag moves the page.
  await clickCard(page, 6);
  await dragTo(page, 6, 2, { release: false });
  await page.keyboard.press('Escape');
  await page.mouse.up();
  assertEqual(await order(page), [2, 5, 1, 3, 4, 6], 'Escape ends the drag without a change');
  assert(!(await page.$('.reorder-ghost')), 'ghost removed');
  // The cards the ended drag had moved aside slide back; the next drag aims at where they rest.
  await waitFor(page, (c) => Array.from(document.querySelectorAll(c)).every((e) => getComputedStyle(e).transform === 'none'), cards, 'the cards back in place');
  await dragTo(page, 6, 2);
  await waitFor(page, (c) => document.querySelector(c)?.dataset.original === '6', cards, 'page 6 dropped at the front');
  assertEqual(await order(page), [6, 2, 5, 1, 3, 4], 'order after the drag');
  assertEqual(await page.textContent(`${shown} .reorder-output span`), '6 → 2 → 5 → 1 → 3 → 4', 'output order line');

  // Turn page 2 with its card button, then save.
  await page.hover(card(2));
  await page.click(`${card(2)} button[title="Rotate page clockwise"]`);
  await page.click(`${shown} .merge-save`);
  const saved = await sentBytes(page, 'save_pdf_as');
  const args = await callArgs(page, 'save_pdf_as');
  assertEqual([args.suggestedName, args.protectedPaths], ['doc-reordered.pdf', ['/docs/doc.pdf']], 'name and protected source');
  assertEqual(pageTexts(saved), ['Page 6', 'Page 2', 'Page 5', 'Page 1', 'Page 3', 'Page 4'], 'saved order');
  assertEqual(qpdfPages(saved).rotations, [0, 90, 0, 0, 0, 0], '/Rotate of the turned page');
  await page.waitForSelector(`${shown} .saved-result-line`);

  // Four turns of one page are four undo steps back to no turn; Reset all restores the start.
  for (let i = 0; i < 3; i++) await page.click(`${card(2)} button[title="Rotate page clockwise"]`);
  assertEqual(await page.$eval(card(2), (e) => e.querySelector('.reorder-turn')), null, 'four turns make none');
  await page.click(`${shown} .reorder-history button:text-is("Reset all")`);
  assertEqual(await order(page), [1, 2, 3, 4, 5, 6], 'reset');
  await page.click(`${shown} .reorder-history button:text-is("Undo")`);
  assertEqual(await order(page), [6, 2, 5, 1, 3, 4], 'reset is undoable');
  assertEqual(page.errors, [], 'no page errors');
});

/** A document of n small pages, made quickly. */
async function longPdf(n) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= n; i++) doc.addPage([200, 260]).drawText(`P${i}`, { x: 20, y: 220, size: 14, font });
  return doc.save();
}

test('reorder: a 1,000-page document draws thumbnails near the view only', async ({ browser, origin }) => {
  const page = await openTool(browser, origin, { files: { '/docs/long.pdf': await longPdf(1000) }, document: '/docs/long.pdf', tool: 'reorder' });
  await waitFor(page, (c) => document.querySelectorAll(c).length === 1000, cards, 'a thousand cards');
  await waitFor(page, (c) => document.querySelectorAll(`${c} canvas`).length >= 10, cards, 'the first thumbnails');
  await waitIdle(page);
  const drawn = () => page.$$eval(`${cards} canvas`, (els) => els.length);
  assert((await drawn()) < 60, `only thumbnails near the view are drawn at the top (${await drawn()})`);

  // Scroll far down: the thumbnails there are drawn, those at the top are dropped.
  await page.$eval(`${shown} .reorder-content`, (el) => (el.scrollTop = el.scrollHeight / 2));
  await waitFor(page, (c) => document.querySelector(`${c}[data-original="500"] canvas`) || document.querySelector(`${c}[data-original="505"] canvas`), cards, 'thumbnails in the middle');
  assertEqual(await page.$$eval(`${cards}[data-original="1"] canvas`, (els) => els.length), 0, 'page 1 dropped after scrolling away');
  assert((await drawn()) < 60, `still few thumbnails (${await drawn()})`);

  // Every page selected and the order reversed: the grid follows.
  await page.keyboard.press('Control+a');
  await page.click(`${shown} .reorder-toolbar button:text-is("Reverse order")`);
  await waitFor(page, (c) => document.querySelector(c)?.dataset.original === '1000', cards, 'reversed');
  assertEqual(await page.textContent(`${shown} .tool-counts`), '1000 pages · 1000 selected', 'counts');
  assertEqual(page.errors, [], 'no page errors');
});
