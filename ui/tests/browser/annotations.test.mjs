// The annotation editor in the page: drawing and editing marks with the mouse, text highlights,
// signatures and date stamps, the blur, and the bytes that saving hands to the back-end.

import { assert, assertEqual, test, waitFor } from './harness.mjs';
import {
  answerFlatten,
  blurRegionCheck,
  dragElement,
  dragOnLayer,
  encryptedTextPdf,
  layerBox,
  marks,
  openDocument,
  popplerPage,
  qpdfCheck,
  qpdfEncryption,
  ribbonTool,
  savedBytes,
  storedMarks,
  storedSignatures,
  textPdf,
  KEPT_WORDS,
  waitForMarks,
} from './annotationsHelpers.mjs';
import { openViewer } from './viewerHelpers.mjs';
import { untranslatedTexts } from './translationSweep.mjs';

const close = async (page) => page.closeContext();

test('annotations: shapes are drawn, moved, resized and deleted with the mouse; tiny drags draw nothing', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/shapes.pdf': await textPdf() } });
  try {
    await ribbonTool(page, 'Shapes');
    // A drag of 5 pixels or less, then a real one: the page handles them in turn, so once the
    // second has drawn its shape the first has had its chance to draw one too.
    await dragOnLayer(page, [100, 100], [104, 103]);
    await dragOnLayer(page, [100, 100], [260, 200]);
    await waitForMarks(page, 1);
    assertEqual((await marks(page)).length, 1, 'a drag of 5 pixels or less draws nothing');
    let [mark] = await marks(page);
    assertEqual(mark.kind, 'shape', 'a shape');
    assert(mark.selected, 'the new mark is selected');
    assert(Math.abs(mark.left - 100) < 2 && Math.abs(mark.top - 100) < 2 && Math.abs(mark.width - 160) < 2 && Math.abs(mark.height - 100) < 2, `drawn where dragged: ${JSON.stringify(mark)}`);

    await dragElement(page, '.annotation-hit.selected', 60, 40);
    await waitFor(page, () => parseFloat(document.querySelector('.annotation-hit').style.left) > 150, undefined, 'the mark to move');
    [mark] = await marks(page);
    assert(Math.abs(mark.left - 160) < 2 && Math.abs(mark.top - 140) < 2 && Math.abs(mark.width - 160) < 2, `moved by the drag: ${JSON.stringify(mark)}`);

    await dragElement(page, '.annotation-resize', 50, 30);
    await waitFor(page, () => parseFloat(document.querySelector('.annotation-hit').style.width) > 200, undefined, 'the mark to grow');
    [mark] = await marks(page);
    assert(Math.abs(mark.left - 160) < 2 && Math.abs(mark.width - 210) < 3 && Math.abs(mark.height - 130) < 3, `resized from its top-left corner: ${JSON.stringify(mark)}`);

    const undoBefore = await page.$eval('button[title="Undo"]', (b) => b.disabled);
    assertEqual(undoBefore, false, 'undo offered');
    await page.click('.annotation-actions button:text-is("Delete")');
    await waitForMarks(page, 0);
    await page.click('.doc-controls button[title="Undo"]');
    await waitForMarks(page, 1);
    [mark] = await marks(page);
    assert(Math.abs(mark.width - 210) < 3, 'undo brings back the resized mark');
    await page.click('.doc-controls button[title="Redo"]');
    await waitForMarks(page, 0);
    // The Delete key removes a selected mark too.
    await page.click('.doc-controls button[title="Undo"]');
    await waitForMarks(page, 1);
    await ribbonTool(page, 'Hand');
    await page.click('.annotation-hit');
    await page.keyboard.press('Delete');
    await waitForMarks(page, 0);
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await close(page);
  }
});

test('annotations: a box is turned with its handle and a line end is dragged; both are saved that way', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/turn.pdf': await textPdf() }, answers: { save_pdf_path: { value: null } } });
  try {
    await ribbonTool(page, 'Shapes');
    await page.click('.shape-option[title="Rectangle"]');
    await dragOnLayer(page, [200, 200], [360, 280]);
    await waitForMarks(page, 1);
    // The handle sits above the box; a drag around the box's centre turns it.
    const handle = await page.$eval('.annotation-rotate-icon', (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    const box = await layerBox(page);
    const centre = { x: box.x + 280, y: box.y + 240 };
    await page.mouse.move(handle.x, handle.y);
    await page.mouse.down();
    const start = Math.atan2(handle.y - centre.y, handle.x - centre.x);
    const radius = Math.hypot(handle.y - centre.y, handle.x - centre.x);
    for (let i = 1; i <= 6; i++) await page.mouse.move(centre.x + radius * Math.cos(start + (i * Math.PI) / 12), centre.y + radius * Math.sin(start + (i * Math.PI) / 12));
    await page.waitForSelector('.annotation-angle-tooltip');
    await page.mouse.up();
    await waitFor(page, () => /rotate\((?!0deg)/.test(document.querySelector('.annotation-hit').style.transform), undefined, 'the box to turn');

    await ribbonTool(page, 'Shapes');
    await page.click('.shape-option[title="Line"]');
    await dragOnLayer(page, [60, 420], [300, 423]);
    await waitForMarks(page, 2);
    const ends = await page.$$eval('.line-endpoint', (els) => els.map((e) => [parseFloat(e.style.left), parseFloat(e.style.top)]));
    assertEqual(ends.length, 2, 'two line end handles');
    assert(Math.abs(ends[0][1] - ends[1][1]) < 0.5, `a nearly flat drag snaps to a horizontal line: ${JSON.stringify(ends)}`);
    await dragElement(page, '.line-endpoint >> nth=1', 0, 120);
    await waitFor(page, () => {
      const e = document.querySelectorAll('.line-endpoint')[1];
      return e && parseFloat(e.style.top) > 500;
    }, undefined, 'the line end to move');

    await page.click('button[title="Save"]');
    await answerFlatten(page, 'no');
    const stored = await storedMarks(await savedBytes(page, 'save_pdf_path'));
    const rect = stored.find((m) => m.record.style.shape === 'rectangle').record;
    const line = stored.find((m) => m.record.style.shape === 'line').record;
    assert(rect.rotation > 80 && rect.rotation < 100, `the box turned clockwise by a quarter turn: ${rect.rotation}`);
    assertEqual(line.rotation, 0, 'a line stays unturned');
    const [[, y0], [, y1]] = line.linePoints;
    assert(y0 - y1 > 30, `the end moved down the page: ${JSON.stringify(line.linePoints)}`);
  } finally {
    await close(page);
  }
});

test('annotations: a text highlight across two lines is one commit and one undo step', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/text.pdf': await textPdf() } });
  try {
    await ribbonTool(page, 'Highlight');
    await page.waitForSelector('.annotation-layer[data-page="1"] .textLayer span');
    await waitFor(page, () => document.querySelectorAll('.annotation-layer[data-page="1"] .textLayer span').length >= 2, undefined, 'text layer');
    const spans = await page.$$eval('.annotation-layer[data-page="1"] .textLayer span', (els) =>
      els.filter((e) => e.textContent.trim()).map((e) => {
        const r = e.getBoundingClientRect();
        return { x: r.left, y: r.top, w: r.width, h: r.height, text: e.textContent };
      }),
    );
    const [first, second] = spans;
    await page.mouse.move(first.x + 2, first.y + first.h / 2);
    await page.mouse.down();
    await page.mouse.move(second.x + second.w * 0.6, second.y + second.h / 2, { steps: 10 });
    await page.mouse.up();
    await waitForMarks(page, 2);
    const shown = await marks(page);
    assert(shown.every((m) => m.kind === 'highlight'), 'two highlights');
    assert(Math.abs(shown[0].top - shown[1].top) > 10, 'one per line');
    assertEqual(await page.evaluate(() => window.getSelection().isCollapsed), true, 'the text selection is cleared');
    await page.click('.doc-controls button[title="Undo"]');
    await waitForMarks(page, 0);
    assertEqual(await page.$eval('.doc-controls button[title="Undo"]', (b) => b.disabled), true, 'one undo step removed both');
  } finally {
    await close(page);
  }
});

test('annotations: text boxes open the edit dialog, which blocks saving until applied; notes edit on double-click', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/notes.pdf': await textPdf() }, answers: { save_pdf_path: { value: null } } });
  try {
    await ribbonTool(page, 'Add Text');
    const box = await layerBox(page);
    await page.mouse.click(box.x + 120, box.y + 260);
    await page.waitForSelector('.annotation-dialog textarea');
    assertEqual(await page.textContent('.annotation-dialog h3'), 'Add / Edit Text', 'text heading');
    assertEqual(await page.$eval('.annotation-dialog button.primary', (b) => b.disabled), true, 'Apply needs text');
    await page.keyboard.press('Control+s');
    await waitFor(page, () => document.querySelector('.toast')?.textContent.includes('Apply or cancel the annotation before saving.'), undefined, 'the draft refusal');
    assertEqual((await page.evaluate(() => window.__stub.invokes('save_pdf_path'))).length, 0, 'nothing saved');
    assert(await page.isDisabled('.file-menu-anchor > button'), 'the File menu is disabled while the annotation is drafted');
    await page.fill('.annotation-dialog textarea', 'Checked by QA');
    await page.click('.annotation-dialog button.primary');
    await waitForMarks(page, 1);
    assert(await page.isEnabled('.file-menu-anchor > button'), 'the File menu is enabled again once the annotation is applied');
    const [text] = await marks(page);
    assert(Math.abs(text.width - 220) < 2 && Math.abs(text.height - 65) < 2, `a 220 × 65 box: ${JSON.stringify(text)}`);

    await ribbonTool(page, 'Note');
    await page.mouse.click(box.x + 40, box.y + 320);
    await page.fill('.annotation-dialog textarea', 'First note');
    await page.click('.annotation-dialog button.primary');
    await waitForMarks(page, 2);
    await ribbonTool(page, 'Hand');
    await page.dblclick('.annotation-hit[data-kind=note]');
    await page.waitForSelector('.annotation-dialog textarea');
    assertEqual(await page.inputValue('.annotation-dialog textarea'), 'First note', 'the note text is offered');
    await page.fill('.annotation-dialog textarea', 'Second note');
    await page.click('.annotation-dialog button.primary');
    await waitFor(page, () => document.querySelector('.annotation-hit[data-kind=note]')?.title === 'Second note', undefined, 'the note to change');
  } finally {
    await close(page);
  }
});

test('annotations: signatures are drawn, uploaded and typed, kept on the device, and placed on the page', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/sign.pdf': await textPdf() } });
  try {
    const sign = async () => {
      await page.click('[data-ribbon-tab="Sign"]');
      await ribbonTool(page, 'Add Signature');
      await page.waitForSelector('.signature-dialog canvas');
    };
    const place = async (fx, fy, count) => {
      await page.waitForSelector('.signature-placement-hint');
      const box = await layerBox(page);
      await page.mouse.click(box.x + box.width * fx, box.y + box.height * fy);
      await waitForMarks(page, count);
    };

    await sign();
    const canvas = await page.$eval('.signature-dialog canvas', (c) => {
      const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    await page.mouse.move(canvas.x + canvas.w * 0.2, canvas.y + canvas.h * 0.6);
    await page.mouse.down();
    await page.mouse.move(canvas.x + canvas.w * 0.5, canvas.y + canvas.h * 0.3, { steps: 6 });
    await page.mouse.move(canvas.x + canvas.w * 0.8, canvas.y + canvas.h * 0.7, { steps: 6 });
    await page.mouse.up();
    await page.fill('input[aria-label="New signature name"]', 'Drawn');
    await page.click('.signature-primary');
    await place(0.1, 0.1, 1);

    await sign();
    await page.click('.signature-tabs [role=tab]:text-is("Image")');
    const png = await page.evaluate(async () => {
      const c = document.createElement('canvas');
      c.width = 200;
      c.height = 80;
      const ctx = c.getContext('2d');
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, 200, 80);
      ctx.fillStyle = '#123';
      ctx.fillRect(30, 20, 140, 30);
      return c.toDataURL('image/png').split(',')[1];
    });
    await page.setInputFiles('.signature-dialog input[type=file]', { name: 'sig.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
    // The chosen image is read off the main thread; the dialog's canvas shows it once it is ready.
    await waitFor(
      page,
      () => {
        const c = document.querySelector('.signature-dialog canvas[aria-label="Signature canvas"]');
        const d = c?.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; d && i < d.length; i += 4) if (d[i + 3] > 0 && d[i] < 60 && d[i + 1] < 60 && d[i + 2] < 60) return true;
        return false;
      },
      undefined,
      'the chosen image shown in the dialog',
    );
    await page.click('.signature-primary');
    await place(0.1, 0.3, 2);

    await sign();
    await page.click('.signature-tabs [role=tab]:text-is("Type")');
    await page.fill('input[aria-label="Signature text"]', 'Ada Lovelace');
    await page.click('.signature-primary');
    await page.$eval('.annotation-layer[data-page="1"]', (e) => e.scrollIntoView({ block: 'end', inline: 'end' }));
    await place(0.995, 0.995, 3);

    const saved = await storedSignatures(page);
    assertEqual(saved.map((s) => s.name), ['Drawn', 'Signature', 'Signature'], 'three signatures kept on the device');
    for (const s of saved) assert(s.data.startsWith('data:image/png;base64,') && s.width > 0 && s.height > 0, 'complete entries');
    const uploaded = saved[1];
    // The 200 × 80 image is fitted into 580 × 240 (580 × 232); its ink, 140 × 30, becomes about 406 × 87.
    assert(uploaded.width < 440 && uploaded.height < 110, `the white margins are cropped: ${uploaded.width} × ${uploaded.height}`);
    const all = await marks(page);
    assert(all.every((m) => m.kind === 'signature'), 'signature marks');
    const box = await layerBox(page);
    const corner = all[2];
    assert(corner.left + corner.width <= box.width + 1 && corner.top + corner.height <= box.height + 1, 'a signature placed at the corner stays on the page');

    // A saved signature is used from its card at once; Escape ends placement without placing.
    await sign();
    await page.click('.signature-saved-use');
    await page.waitForSelector('.signature-placement-hint');
    await page.keyboard.press('Escape');
    await waitFor(page, () => !document.querySelector('.signature-placement-hint'), undefined, 'placement ended');
    assertEqual((await marks(page)).length, 3, 'nothing placed');
  } finally {
    await close(page);
  }
});

test('annotations: the 21st saved signature is refused and not placed; without saving it is placed', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/full.pdf': await textPdf() } });
  try {
    const dot = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 4;
      c.height = 2;
      c.getContext('2d').fillRect(0, 0, 4, 2);
      return c.toDataURL('image/png');
    });
    await page.evaluate((data) => {
      const list = Array.from({ length: 20 }, (_, i) => ({ id: `s${i}`, name: `Saved ${i}`, data, width: 4, height: 2 }));
      localStorage.setItem('zarvo-signatures-v1', JSON.stringify(list));
    }, dot);
    await page.click('[data-ribbon-tab="Sign"]');
    await ribbonTool(page, 'Add Signature');
    await page.waitForSelector('.signature-saved-card');
    assertEqual(await page.$$eval('.signature-saved-card', (c) => c.length), 20, 'twenty saved signatures listed');
    await page.click('.signature-tabs [role=tab]:text-is("Type")');
    await page.fill('input[aria-label="Signature text"]', 'Number 21');
    await page.click('.signature-primary');
    await page.waitForSelector('.signature-dialog [role=alert]');
    assertEqual(await page.textContent('.signature-dialog [role=alert]'), 'Unable to save signatures on this device. Remove an old signature or turn off saving.', 'the storage message');
    assertEqual((await storedSignatures(page)).length, 20, 'the stored list is unchanged');
    assert(!(await page.$('.signature-placement-hint')), 'not placed');

    await page.click('.signature-footer input[type=checkbox]');
    await page.click('.signature-primary');
    await page.waitForSelector('.signature-placement-hint');
    const box = await layerBox(page);
    await page.mouse.click(box.x + 60, box.y + 60);
    await waitForMarks(page, 1);
    assertEqual((await storedSignatures(page)).length, 20, 'placed without storing');
  } finally {
    await close(page);
  }
});

test('annotations: a date stamp is checked, previewed and placed like a signature', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/date.pdf': await textPdf() }, answers: { save_pdf_path: { value: null } } });
  try {
    await page.click('[data-ribbon-tab="Sign"]');
    await ribbonTool(page, 'Date');
    await page.waitForSelector('.date-dialog');
    await page.fill('.date-dialog input[type=date]', '2026-10-26');
    await page.locator('.date-dialog select').nth(0).selectOption('buddhist');
    await page.locator('.date-dialog select').nth(1).selectOption('dd MMMM yyyy');
    assertEqual(await page.textContent('.date-preview'), '26 October 2569', 'Buddhist era preview');
    await page.fill('.date-dialog input[type=date]', '');
    await page.waitForSelector('.date-dialog [role=alert]');
    assertEqual(await page.textContent('.date-dialog [role=alert]'), 'Choose a valid date.', 'an empty date is refused');
    assertEqual(await page.$eval('.date-dialog button[type=submit]', (b) => b.disabled), true, 'Use date disabled');
    await page.fill('.date-dialog input[type=date]', '2026-10-26');
    await page.press('.date-dialog input[type=date]', 'Enter');
    await page.waitForSelector('.signature-placement-hint');
    const box = await layerBox(page);
    await page.mouse.click(box.x + 80, box.y + 90);
    await waitForMarks(page, 1);
    assertEqual(await storedSignatures(page), [], 'date stamps are not saved as signatures');
    await page.click('button[title="Save"]');
    await answerFlatten(page, 'no');
    const [stamp] = await storedMarks(await savedBytes(page, 'save_pdf_path'));
    assertEqual([stamp.record.kind, stamp.record.text], ['signature', '26 October 2569'], 'a signature record holding the date');
  } finally {
    await close(page);
  }
});

test('annotations: saved bytes pass qpdf, show the mark in its box under poppler, reopen editable, and flatten on request', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/report.pdf': await textPdf() }, answers: { save_pdf_as: { value: '/docs/report-marked.pdf' } } });
  let bytes;
  try {
    await ribbonTool(page, 'Shapes');
    await page.click('.shape-option[title="Rectangle"]');
    await page.click('input[aria-label="Shape fill"]');
    await page.click('button[aria-label="Shape fill color: Red"]');
    await page.click('button[aria-label="Shape line color: Blue"]');
    await page.selectOption('select[aria-label="Line thickness"]', '6');
    const box = await layerBox(page);
    // 400 points across the layer: the drag covers points 100..250 across and 150..300 down from the top.
    const k = box.width / 400;
    await dragOnLayer(page, [100 * k, 150 * k], [250 * k, 300 * k]);
    await waitForMarks(page, 1);
    await page.click('button[title="Save As"]');
    await answerFlatten(page, 'no');
    bytes = await savedBytes(page, 'save_pdf_as');
    await waitFor(page, () => document.querySelector('.toast')?.textContent === 'Saved as: /docs/report-marked.pdf', undefined, 'the saved message');
  } finally {
    await close(page);
  }

  const check = qpdfCheck(bytes);
  assertEqual(check.status, 0, `qpdf --check: ${check.output}`);
  const [stored] = await storedMarks(bytes);
  const [x1, y1, x2, y2] = stored.rect;
  assert(Math.abs(x1 - 100) < 2 && Math.abs(x2 - 250) < 2 && Math.abs(y1 - 200) < 2 && Math.abs(y2 - 350) < 2, `stored where drawn: ${stored.rect}`);
  const picture = popplerPage(bytes);
  const [r, g, b] = picture.at((x1 + x2) / 2, (y1 + y2) / 2);
  assert(r > 200 && g < 90 && b < 90, `the red fill inside the box: ${[r, g, b]}`);
  const edge = picture.at(x1 + 3, (y1 + y2) / 2);
  assert(edge[2] > 150 && edge[0] < 90, `the blue outline at the box edge: ${edge}`);
  assertEqual(picture.at(x1 - 6, (y1 + y2) / 2), [255, 255, 255], 'white outside the box');

  // Reopened, the mark is an editable record again: it can be selected and moved, then flattened.
  const again = await openDocument(browser, origin, { files: { '/docs/report-marked.pdf': bytes }, answers: { save_pdf_as: { value: '/docs/report-flat.pdf' } } });
  try {
    await waitForMarks(again, 1);
    await dragElement(again, '.annotation-hit', 30, 0);
    await waitFor(again, () => document.querySelector('.tabs .tab.active .tab-name')?.textContent.includes('●'), undefined, 'the tab to be modified');
    await again.click('button[title="Save As"]');
    await answerFlatten(again, 'yes');
    const flat = await savedBytes(again, 'save_pdf_as');
    assertEqual(qpdfCheck(flat).status, 0, 'the flattened file passes qpdf');
    assertEqual(await storedMarks(flat), [], 'no editable marks after flattening');
    // Moved by 30 layer pixels (about 11 points) across: the centre of the old box is still inside.
    const inside = popplerPage(flat).at((x1 + x2) / 2, (y1 + y2) / 2);
    assert(inside[0] > 200 && inside[1] < 90, `the flattened fill is part of the page: ${inside}`);
    await waitForMarks(again, 0);
  } finally {
    await close(again);
  }
});

test('annotations: a document opened with a password is saved with AES-256 revision 6 and opens only with it', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, {
    files: { '/docs/secret.pdf': await encryptedTextPdf('opensesame') },
    answers: { save_pdf_path: { value: null } },
    password: 'opensesame',
  });
  let bytes;
  try {
    await ribbonTool(page, 'Highlight');
    await ribbonTool(page, 'Highlight Area');
    const box = await layerBox(page);
    const k = box.width / 400;
    // Points 60..200 across and 60..120 down from the top of the 400 × 500 page.
    await dragOnLayer(page, [60 * k, 60 * k], [200 * k, 120 * k]);
    await waitForMarks(page, 1);
    await page.click('button[title="Save"]');
    await answerFlatten(page, 'no');
    bytes = await savedBytes(page, 'save_pdf_path');
    await waitFor(page, () => document.querySelector('.toast')?.textContent === 'Saved: /docs/secret.pdf', undefined, 'the saved message');
  } finally {
    await close(page);
  }
  const encryption = qpdfEncryption(bytes, 'opensesame');
  assert(/R = 6/.test(encryption) && /P = -3904/.test(encryption) && /AESv3/.test(encryption), `AES-256 revision 6 with no permissions: ${encryption}`);
  assert(/Supplied password is user password/.test(encryption), 'the user password is the one the document was opened with');
  assert(qpdfCheck(bytes, 'wrong').status !== 0, 'a wrong password does not open it');
  assertEqual(qpdfCheck(bytes, 'opensesame').status, 0, 'the right password opens it and it passes qpdf');
  const highlighted = popplerPage(bytes, { password: 'opensesame' });
  const colour = highlighted.at(130, 410);
  assert(colour[2] < 230 && colour[0] > 200, `the yellow highlight is drawn: ${colour}`);
});

test('annotations: the blur is drawn by our own filter and changes the pixels of the region', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/blur.pdf': await textPdf(['SECRET NUMBER 4711', 'ACCOUNT 0815 0042']) } });
  try {
    const probe = await page.evaluate(() => window.__zarvoBlurProbe());
    assert(probe.changed > probe.total * 0.2, `the probe's region changes: ${JSON.stringify(probe)}`);
    assert(probe.edgesAfter < probe.edgesBefore / 10, `hard edges are gone: ${JSON.stringify(probe)}`);

    await ribbonTool(page, 'Blur');
    const box = await layerBox(page);
    const k = box.width / 400;
    await dragOnLayer(page, [20 * k, 40 * k], [300 * k, 90 * k]);
    await waitForMarks(page, 1);
    await page.waitForSelector('.annotation-layer[data-page="1"] img.annotation-permanent-appearance');
    await waitFor(page, () => document.querySelector('img.annotation-permanent-appearance').complete, undefined, 'the appearance to load');
    const result = await page.evaluate(blurRegionCheck, 1);
    assert(result && result.ink > 200, `the region holds text: ${JSON.stringify(result)}`);
    assert(result.changed > result.ink * 0.5, `the blurred region differs from the page under it: ${JSON.stringify(result)}`);
    assert(result.edgesBlurred < result.edgesOriginal / 5, `no sharp letters remain: ${JSON.stringify(result)}`);
  } finally {
    await close(page);
  }
});

test('annotations: ten edit-and-save cycles keep the file about the size of one save', async ({ browser, origin }) => {
  const page = await openDocument(browser, origin, { files: { '/docs/cycles.pdf': await textPdf() }, answers: { save_pdf_path: { value: null } } });
  try {
    await page.click('[data-ribbon-tab="Sign"]');
    await ribbonTool(page, 'Add Signature');
    await page.click('.signature-tabs [role=tab]:text-is("Type")');
    await page.fill('input[aria-label="Signature text"]', 'Grace Hopper');
    await page.click('.signature-footer input[type=checkbox]');
    await page.click('.signature-primary');
    await page.waitForSelector('.signature-placement-hint');
    const box = await layerBox(page);
    await page.mouse.click(box.x + 40, box.y + 40);
    await waitForMarks(page, 1);
    await page.click('[data-ribbon-tab="Home"]');
    await ribbonTool(page, 'Shapes');
    await dragOnLayer(page, [80, 300], [240, 380]);
    await waitForMarks(page, 2);

    const sizes = [];
    for (let cycle = 0; cycle < 10; cycle++) {
      if (cycle > 0) {
        await ribbonTool(page, 'Hand');
        await dragElement(page, '.annotation-hit[data-kind=shape]', cycle % 2 ? 15 : -15, 0);
        await waitFor(page, () => document.querySelector('.tabs .tab.active .tab-name')?.textContent.includes('●'), undefined, `cycle ${cycle}: modified`);
      }
      await page.keyboard.press('Control+s');
      await answerFlatten(page, 'no');
      sizes.push((await savedBytes(page, 'save_pdf_path', cycle)).length);
      await waitFor(page, () => !document.querySelector('.tabs .tab.active .tab-name')?.textContent.includes('●'), undefined, `cycle ${cycle}: saved`);
      await waitForMarks(page, 2);
    }
    const last = await savedBytes(page, 'save_pdf_path', 9);
    assertEqual(qpdfCheck(last).status, 0, 'the tenth save passes qpdf');
    assertEqual((await storedMarks(last)).length, 2, 'both marks are still editable records');
    for (const size of sizes) assert(Math.abs(size - sizes[0]) < sizes[0] * 0.05, `sizes stay near the first save: ${sizes.join(', ')}`);
  } finally {
    await close(page);
  }
});

for (const lang of ['th', 'zh']) {
  test(`annotations (${lang}): the editor's ribbon groups, dialogs and messages show no untranslated English`, async ({ browser, origin }) => {
    const page = await openViewer(browser, origin, { search: `?lang=${lang}`, config: { files: { '/docs/t.pdf': await textPdf() }, answers: { save_pdf_path: { value: null } } } });
    const bad = [];
    const sweep = async (screen) => {
      const found = await page.evaluate(untranslatedTexts, { kept: KEPT_WORDS, userTexts: ['/docs/t.pdf', 't.pdf'] });
      if (found.length) bad.push(`${screen}: ${found.join(' | ')}`);
    };
    try {
      await page.evaluate(() => window.__stub.emit('zarvo-pdf-open-files', ['/docs/t.pdf']));
      await page.waitForSelector('.annotation-layer[data-page="1"]', { timeout: 20000 });
      const tools = await page.$$eval('.zarvo-ribbon .ribbon-group[aria-label] .ribbon-tool', (b) => b.map((x) => x.title));
      // The Annotate group's tools, by position: Add Text, Highlight, Note, Shapes, Blur.
      const annotate = await page.$$('.context-ribbon .ribbon-group:nth-of-type(3) .ribbon-tool');
      assert(annotate.length === 5 && tools.length > 5, 'the Annotate group');
      const names = ['text', 'highlight', 'note', 'shapes', 'blur'];
      for (let i = 0; i < annotate.length; i++) {
        await annotate[i].click();
        await sweep(`Home ribbon with the ${names[i]} tool`);
      }
      // Blur is current: draw one to see a selected mark with its actions.
      await dragOnLayer(page, [40, 40], [200, 100]);
      await waitForMarks(page, 1);
      await sweep('a selected blur with its actions');
      await page.click('.annotation-actions button >> nth=0');
      await page.waitForSelector('.annotation-dialog');
      await sweep('the edit dialog');
      await page.keyboard.press('Escape');
      await page.click('[data-ribbon-tab="Sign"]');
      await sweep('Sign ribbon');
      await page.click('.context-ribbon .ribbon-group:first-child .ribbon-tool >> nth=0');
      await page.waitForSelector('.signature-dialog');
      for (let i = 0; i < 3; i++) {
        await page.click(`.signature-tabs [role=tab] >> nth=${i}`);
        await sweep(`signature dialog, tab ${i + 1}`);
      }
      await page.click('.signature-primary');
      await page.waitForSelector('.signature-dialog [role=alert]');
      await sweep('signature dialog with an error');
      await page.keyboard.press('Escape');
      await page.click('.context-ribbon .ribbon-group:first-child .ribbon-tool >> nth=2');
      await page.waitForSelector('.date-dialog');
      await sweep('date dialog');
      await page.fill('.date-dialog input[type=date]', '');
      await page.waitForSelector('.date-dialog [role=alert]');
      await sweep('date dialog with an invalid date');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Control+s');
      await page.waitForSelector('.flatten-save-dialog');
      await page.click('.flatten-save-dialog button[data-answer=no]');
      await waitFor(page, () => document.querySelector('.toast'), undefined, 'the saved message');
      await sweep('the saved message');
      assertEqual(bad, [], 'untranslated texts');
    } finally {
      await close(page);
    }
  });
}
