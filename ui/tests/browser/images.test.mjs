// The image conversions: images to PDF (page sizes, EXIF orientation, one PDF per image) and PDF
// pages to PNG / JPEG at a resolution, read back with pdfinfo and pdfimages.

import { execFileSync } from 'node:child_process';
import { deflateSync } from 'node:zlib';
import { assert, assertEqual, calls, pressWhileReplaced, test, waitFor, waitStarted } from './harness.mjs';
import { PDFDocument } from 'pdf-lib';
import { sentBytes, sentFiles, shown, tempFolder, writeTemp } from './exportsHelpers.mjs';

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return ~c >>> 0;
}

/** A solid RGB PNG of the given size. */
function solidPng(width, height, [r, g, b] = [40, 120, 200]) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) raw.set([r, g, b], y * (1 + width * 3) + 1 + x * 3);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

/** The JPEG with an EXIF segment saying orientation 6 (turn 90 degrees clockwise to show) after its start marker. */
function withOrientation6(jpeg) {
  const tiff = Buffer.from([0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0]);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const app1 = Buffer.concat([Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff]), body]);
  return Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]);
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

function pdfPages(file) {
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '99', file], { encoding: 'utf8' });
  return [...info.matchAll(/Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
}

function imageList(file) {
  return execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .slice(2)
    .map((line) => line.trim().split(/\s+/))
    .map((cols) => [Number(cols[3]), Number(cols[4])]);
}

async function openImages(page, pdfMode) {
  await waitStarted(page);
  await page.click('.home .zarvo-tool-card[data-tool-id="convert"]');
  await page.waitForSelector('.tool-screen:not([hidden]) .image-screen[data-image-mode=images]');
  if (pdfMode) {
    await page.click('.converter-button');
    await page.click('.converter-menu .converter-group:nth-of-type(2) button:nth-of-type(1)');
    await page.waitForSelector('.tool-screen:not([hidden]) .image-screen[data-image-mode=pdf]');
  }
}

test('images to PDF: page sizes, an upright EXIF-turned JPEG, one PDF per image and the original size', async ({ open }) => {
  const wide = solidPng(300, 200);
  const page = await open({ config: { answers: {} } });
  // A 40 x 20 JPEG made by the browser, stored sideways with orientation 6.
  const jpegB64 = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 40;
    c.height = 20;
    const g = c.getContext('2d');
    g.fillStyle = '#f00';
    g.fillRect(0, 0, 20, 20);
    g.fillStyle = '#00f';
    g.fillRect(20, 0, 20, 20);
    return c.toDataURL('image/jpeg', 0.95).split(',')[1];
  });
  const turned = withOrientation6(Buffer.from(jpegB64, 'base64'));
  await page.evaluate(
    ([w, t]) => {
      window.__stub.setAnswer('pick_converter_paths', { value: ['/img/a.png', '/img/a.jpg', '/img/notes.txt'] });
      window.__stub.setAnswer('read_converter_path', { sequence: [{ bytes: w }, { bytes: t }] });
      window.__stub.setAnswer('save_pdf_as', { value: '/out/images.pdf' });
      window.__stub.setAnswer('save_converter_outputs', { value: '/out/Converted PDFs' });
    },
    [b64(wide), b64(turned)],
  );
  await openImages(page, false);
  await page.click(`${shown}.image-add`);
  await waitFor(page, () => document.querySelectorAll('.tool-screen:not([hidden]) .image-card').length === 2, undefined, 'two images');
  assertEqual(await page.textContent(`${shown}.export-error`), 'notes.txt: Choose JPG or PNG images.', 'a text file is refused');
  assertEqual((await calls(page, 'pick_converter_paths'))[0].args, { images: true }, 'picks images');

  const temp = tempFolder('zarvo-images-');
  try {
    await page.click(`${shown}.export-run`);
    await waitFor(page, () => window.__stub.invokes('save_pdf_as').length === 1, undefined, 'saved');
    assertEqual((await calls(page, 'save_pdf_as'))[0].args.suggestedName, 'images.pdf', 'combined name');
    const combined = writeTemp(temp.dir, 'images.pdf', await sentBytes(page, 'save_pdf_as', 0));
    const sizes = pdfPages(combined);
    assertEqual(sizes, [[841.89, 595.28], [595.28, 841.89]], 'landscape for the wide image, portrait for the upright one');
    assertEqual(imageList(combined), [[300, 200], [20, 40]], 'the JPEG lands upright (20 wide, 40 high)');
    await waitFor(page, () => document.querySelector('.tool-screen:not([hidden]) .image-saved'), undefined, 'saved line');

    // One PDF per image, then the original size.
    await page.check(`${shown}.image-settings input[name=image-output] >> nth=1`);
    await page.click(`${shown}.export-run`);
    await waitFor(page, () => window.__stub.invokes('save_converter_outputs').length === 1, undefined, 'separate saved');
    const separate = await sentFiles(page, 'save_converter_outputs', 0);
    assertEqual(separate.map((f) => f.name), ['a.pdf', 'a-2.pdf'], 'separate names');
    assertEqual((await calls(page, 'save_converter_outputs'))[0].args.folderName, 'Converted PDFs', 'folder');
    await page.check(`${shown}.image-settings input[name=image-output] >> nth=0`);
    await page.selectOption(`${shown}.image-settings select >> nth=0`, 'Original');
    await page.selectOption(`${shown}.image-settings select >> nth=2`, '0');
    await page.click(`${shown}.export-run`);
    await waitFor(page, () => window.__stub.invokes('save_pdf_as').length === 2, undefined, 'original saved');
    const original = writeTemp(temp.dir, 'original.pdf', await sentBytes(page, 'save_pdf_as', 1));
    assertEqual(pdfPages(original), [[225, 150], [15, 30]], 'original size is 0.75 pt per pixel');

    // Alt+Right moves the focused card one place; dragging a card onto another moves it back.
    const names = () => page.$$eval('.tool-screen:not([hidden]) .image-card .export-name', (els) => els.map((e) => e.textContent));
    await page.focus(`${shown}.image-card >> nth=0`);
    await page.keyboard.press('Alt+ArrowRight');
    assertEqual(await names(), ['a.jpg', 'a.png'], 'moved right');
    await page.click(`${shown}.export-run`);
    await waitFor(page, () => window.__stub.invokes('save_pdf_as').length === 3, undefined, 'reordered saved');
    assertEqual(pdfPages(writeTemp(temp.dir, 'reordered.pdf', await sentBytes(page, 'save_pdf_as', 2))), [[15, 30], [225, 150]], 'pages follow the new order');
    const from = await page.$(`${shown}.image-card >> nth=1`);
    const to = await page.$(`${shown}.image-card >> nth=0`);
    const a = await from.boundingBox();
    const b = await to.boundingBox();
    await page.mouse.move(a.x + a.width / 2, a.y + 20);
    await page.mouse.down();
    await page.mouse.move(a.x + a.width / 2 - 3, a.y + 20);
    assert(!(await page.$('.image-drag-ghost')), 'no drag below 6 pixels');
    await page.mouse.move(b.x + b.width / 2, b.y + 20, { steps: 5 });
    assert(await page.$('.image-drag-ghost'), 'ghost while dragging');
    await page.mouse.up();
    assertEqual(await names(), ['a.png', 'a.jpg'], 'dragged back to the first place');

    // A drag that loses its pointer capture ends there: no ghost, and a release over another card
    // moves nothing.
    await page.mouse.move(a.x + a.width / 2, a.y + 20);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2, b.y + 20, { steps: 5 });
    assert(await page.$('.image-drag-ghost'), 'ghost while dragging again');
    const released = await page.$$eval('.tool-screen:not([hidden]) .image-card', (cards) => {
      const card = cards.find((c) => c.hasPointerCapture(1));
      card?.releasePointerCapture(1);
      return card !== undefined;
    });
    assert(released, 'the dragged card held the pointer');
    await page.mouse.move(b.x + b.width / 2 + 2, b.y + 22);
    await waitFor(page, () => !document.querySelector('.image-drag-ghost'), undefined, 'lost capture ends the drag');
    await page.mouse.move(b.x + b.width / 2, b.y + 20);
    await page.mouse.up();
    assertEqual(await names(), ['a.png', 'a.jpg'], 'nothing moved after the lost capture');
  } finally {
    temp.remove();
  }
});

test('PDF to images: the selection order, PNG at 150 dpi, JPEG, and an invalid selection', async ({ open }) => {
  const doc = await PDFDocument.create();
  doc.addPage([612, 792]).drawRectangle({ x: 100, y: 100, width: 50, height: 50 });
  doc.addPage([612, 792]);
  const report = await doc.save();
  const page = await open({
    config: {
      answers: {
        pick_converter_paths: { value: ['/p/Report.PDF'] },
        read_converter_path: { bytes: b64(report) },
        save_converter_outputs: { value: '/out/Exported Images' },
      },
    },
  });
  await openImages(page, true);
  await page.click(`${shown}.image-add`);
  await waitFor(page, () => document.querySelectorAll('.tool-screen:not([hidden]) .pdf-page-card').length === 2, undefined, 'two page cards');
  assertEqual((await calls(page, 'pick_converter_paths'))[0].args, { images: false }, 'picks PDFs');
  const pagesField = `${shown}.export-pages input`;
  await page.fill(pagesField, '0');
  await waitFor(page, () => document.querySelector('.tool-screen:not([hidden]) .export-error'), undefined, 'selection error');
  assertEqual(await page.textContent(`${shown}.image-output-row`), 'Report.PDF: —', 'invalid selection shows a dash');
  assert(await page.isDisabled(`${shown}.export-run`), 'invalid selection disables the button');
  await page.fill(pagesField, '2,1');
  await page.selectOption(`${shown}.image-settings select >> nth=0`, 'png');
  await page.click(`${shown}.export-run`);
  await waitFor(page, () => window.__stub.invokes('save_converter_outputs').length === 1, undefined, 'saved');
  const files = await sentFiles(page, 'save_converter_outputs', 0);
  assertEqual(files.map((f) => f.name), ['Report-page-2.png', 'Report-page-1.png'], 'names in selection order');
  assertEqual((await calls(page, 'save_converter_outputs'))[0].args.folderName, 'Exported Images', 'folder');
  assertEqual([files[0].bytes.readUInt32BE(16), files[0].bytes.readUInt32BE(20)], [1275, 1650], '612 x 792 pt at 150 dpi');
  // Toggling the first page card leaves page 2 alone, also when the card's drawing is replaced while
  // the card is pressed; JPEG at 72 dpi.
  const drawn = `${shown}.pdf-page-card[data-page="1"] canvas`;
  await waitFor(page, (sel) => document.querySelector(sel), drawn, 'first page card drawn');
  await pressWhileReplaced(page, drawn);
  await waitFor(page, (sel) => document.querySelector(sel).value === '2', pagesField, 'page 1 toggled off by its pressed card');
  await page.selectOption(`${shown}.image-settings select >> nth=0`, 'jpg');
  await page.selectOption(`${shown}.image-settings select >> nth=1`, '72');
  await page.click(`${shown}.export-run`);
  await waitFor(page, () => window.__stub.invokes('save_converter_outputs').length === 2, undefined, 'saved again');
  const jpeg = (await sentFiles(page, 'save_converter_outputs', 1))[0];
  assertEqual(jpeg.name, 'Report-page-2.jpg', 'jpeg name');
  assertEqual([jpeg.bytes[0], jpeg.bytes[1]], [0xff, 0xd8], 'JPEG data');
});

test('wiring: Convert and Lock PDF on both tool strips open their screens', async ({ open }) => {
  const page = await open();
  await waitStarted(page);
  for (const [strip, tool, screen] of [
    ['home', 'convert', '.image-screen[data-image-mode=images]'],
    ['home', 'lock', '.export-screen[data-export-kind=lock]'],
    ['ribbon', 'convert', '.image-screen[data-image-mode=images]'],
    ['ribbon', 'lock', '.export-screen[data-export-kind=lock]'],
  ]) {
    if (strip === 'home') {
      await page.click(`.home .zarvo-tool-card[data-tool-id="${tool}"]`);
    } else {
      await page.click('[data-ribbon-tab="Pages"]');
      await page.click(`.fixed-tools .zarvo-tool-card[data-tool-id="${tool}"]`);
    }
    await page.waitForSelector(`.merge-workspace:not([hidden]) .tool-screen:not([hidden]) ${screen}`);
    await page.click('.zarvo-tools-nav > button:first-of-type');
    await page.waitForSelector('.merge-workspace', { state: 'hidden' });
  }
});

test('image conversions: Thai texts in both modes', async ({ open }) => {
  const { untranslatedTexts } = await import('./translationSweep.mjs');
  const doc = await PDFDocument.create();
  doc.addPage([200, 200]);
  const page = await open({
    search: '?lang=th',
    config: {
      answers: {
        pick_converter_paths: { sequence: [{ value: ['/img/a.png'] }, { value: ['/p/r.pdf'] }] },
        read_converter_path: { sequence: [{ bytes: b64(solidPng(30, 20)) }, { bytes: b64(await doc.save()) }] },
      },
    },
  });
  // Paper size names stay as they are (as in the print window).
  const kept = ['ZIP', 'Zarvo', 'PDFs', 'PDF', 'JPG', 'PNG', 'DPI', 'A4', 'Letter'];
  const bad = [];
  for (const pdfMode of [false, true]) {
    if (pdfMode) {
      await page.click('.converter-button');
      await page.click('.converter-menu .converter-group:nth-of-type(2) button:nth-of-type(1)');
      await page.waitForSelector('.tool-screen:not([hidden]) .image-screen[data-image-mode=pdf]');
    } else {
      await openImages(page, false);
    }
    await page.click(`${shown}.image-add`);
    await waitFor(page, (sel) => document.querySelector(sel), `.tool-screen:not([hidden]) ${pdfMode ? '.pdf-page-card' : '.image-card'}`, 'file added');
    const found = await page.evaluate(untranslatedTexts, { kept, userTexts: ['a.png', 'r.pdf'] });
    if (found.length) bad.push(`${pdfMode ? 'pdf' : 'images'}: ${found.join(' | ')}`);
  }
  assertEqual(bad, [], 'untranslated texts');
});
