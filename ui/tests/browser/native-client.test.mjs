// The native renderer client in the built page with the shell stub: native images drawn where the
// stub answers (turned with the view rotation), pdf.js where it fails, cancellations that keep the
// session, pages with annotations left to pdf.js, and the rules that keep or close a session.

import { deflateSync } from 'node:zlib';
import { PDFDocument, PDFName, StandardFonts } from 'pdf-lib';
import { assert, assertEqual, b64, test, waitFor } from './harness.mjs';
import { openPaths, openViewer } from './viewerHelpers.mjs';
import { makeEncryptedPdf } from './fixtures.mjs';

// ---- a PNG the stub answers: top half red, bottom half blue ---------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function redOverBluePng(size = 16) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x++) row.set(y < size / 2 ? [255, 0, 0, 255] : [0, 0, 255, 255], 1 + x * 4);
    rows.push(row);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}
const PNG = { bytes: b64(redOverBluePng()) };

// ---- documents ----------------------------------------------------------------------------------

/**
 * Pages with a line of black text each, of 2000 x 2000 points unless told (the size the stub's
 * sessions report, so that the opening waits for them); the pages listed in `linked` carry a link
 * annotation.
 */
async function textPdf(count, linked = [], size = [2000, 2000]) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= count; i++) {
    const page = doc.addPage(size);
    page.drawText(`Native page ${i}`, { x: 30, y: 440, size: 24, font });
    if (linked.includes(i)) {
      const link = doc.context.obj({ Type: 'Annot', Subtype: 'Link', Rect: [30, 430, 200, 470], Border: [0, 0, 0], A: { S: 'URI', URI: 'https://example.org/' } });
      page.node.set(PDFName.of('Annots'), doc.context.obj([doc.context.register(link)]));
    }
  }
  return doc.save();
}

/** The stub's open answer for a document: its real length and page count, a large first page. */
function session(bytes, pages, over = {}) {
  return { value: { token: '0f8a5d0e-7f8c-4b1e-9a53-4d3cfb1f0a11', pages, width: 2000, height: 2000, fileBytes: bytes.length, renderer: 'pdfium', ...over } };
}

function answers(bytes, pages, { open, render = PNG } = {}) {
  return {
    open_native_reader: open ?? session(bytes, pages),
    render_native_reader: render,
    cancel_native_reader: { value: null },
    close_native_reader: { value: null },
  };
}

// ---- what the page drew -------------------------------------------------------------------------

const pageCanvas = (n) => `.pages-stack .page-stage[data-page="${n}"] canvas.pdf-canvas[data-renderer]`;

/** The renderer a page canvas records, once it has drawn. */
async function rendererOf(page, n) {
  await waitFor(page, (s) => document.querySelector(s), pageCanvas(n), `page ${n} drawn`);
  return page.$eval(pageCanvas(n), (c) => c.dataset.renderer);
}

/** Colour names of a canvas at fractions of its size: 'red', 'blue', 'white' or 'other'. */
async function coloursAt(page, selector, points) {
  return page.$eval(
    selector,
    (canvas, pts) =>
      pts.map(([fx, fy]) => {
        const [r, g, b] = canvas.getContext('2d').getImageData(Math.floor(canvas.width * fx), Math.floor(canvas.height * fy), 1, 1).data;
        if (r > 200 && g < 60 && b < 60) return 'red';
        if (b > 200 && r < 60 && g < 60) return 'blue';
        if (r > 235 && g > 235 && b > 235) return 'white';
        return 'other';
      }),
    points,
  );
}

const renderRequests = (page) => page.evaluate(() => window.__stub.invokes('render_native_reader').map((c) => c.args.request));

async function goPage(page, n) {
  await page.fill('.page-number', String(n));
  await page.press('.page-number', 'Enter');
  await waitFor(page, (p) => document.querySelector('.workspace').dataset.page === String(p) && !document.querySelector('.page-navigation-loading'), n, `page ${n}`);
}

// ---- tests ---------------------------------------------------------------------------------------

test('native client: pages are drawn from the native images; page 1 from the image fetched ahead', async ({ browser, origin }) => {
  const bytes = await textPdf(3);
  const page = await openViewer(browser, origin, { config: { files: { '/n/big.pdf': bytes }, answers: answers(bytes, 3) } });
  try {
    await openPaths(page, ['/n/big.pdf']);
    assertEqual(await rendererOf(page, 1), 'pdfium', 'page 1 is drawn natively');
    assertEqual(await rendererOf(page, 2), 'pdfium', 'page 2 is drawn natively');
    // The stub's image (red over blue) fills the page: native pixels, not pdf.js's text on white.
    assertEqual(await coloursAt(page, pageCanvas(1), [[0.5, 0.2], [0.5, 0.8]]), ['red', 'blue'], 'page 1 shows the native image');
    const opens = await page.evaluate(() => window.__stub.invokes('open_native_reader').map((c) => c.args));
    assertEqual(opens, [{ path: '/n/big.pdf' }], 'the probe opened the path alone');
    const requests = await renderRequests(page);
    const pageOne = requests.filter((r) => r.page === 1 && r.width > 200);
    assertEqual(pageOne.map((r) => [r.width, r.height, r.crop]), [[1920, 1920, [0, 0, 1, 1]]], 'page 1 was asked for once, ahead, at 1920 px');
    assert(requests.every((r) => r.token === '0f8a5d0e-7f8c-4b1e-9a53-4d3cfb1f0a11' && /^[0-9a-f-]{36}$/.test(r.requestId)), 'requests name the session and a request id');
    assertEqual(new Set(requests.map((r) => r.requestId)).size, requests.length, 'every request has its own id');
    // Thumbnails are drawn natively too.
    await waitFor(page, () => document.querySelector('.thumb[data-page="2"] canvas.thumb-canvas[data-renderer="pdfium"]'), undefined, 'a native thumbnail');
    assertEqual(page.errors, [], 'no page errors');
    assertEqual(page.cspViolations, [], 'no content security policy violations');
  } finally {
    await page.closeContext();
  }
});

test('native client: the native image is turned with the view rotation', async ({ browser, origin }) => {
  const bytes = await textPdf(2);
  // Four tabs of equal files, each restored with its own view rotation.
  const rotations = [0, 90, 180, 270];
  const files = Object.fromEntries(rotations.map((r) => [`/n/turn${r}.pdf`, bytes]));
  const entries = rotations.map((rotation) => ({ path: `/n/turn${rotation}.pdf`, page: 1, zoom: 1, mode: 'width', rotation, layout: 'continuous' }));
  const page = await openViewer(browser, origin, { config: { files, answers: answers(bytes, 2), storage: { 'zarvo-session-v1': JSON.stringify(entries) } } });
  try {
    // Where the page's top (red) and bottom (blue) appear: left, right, top and bottom samples.
    const expected = {
      0: ['other', 'other', 'red', 'blue'],
      90: ['blue', 'red', 'other', 'other'],
      180: ['other', 'other', 'blue', 'red'],
      270: ['red', 'blue', 'other', 'other'],
    };
    for (const rotation of rotations) {
      await page.click(`.tabs .tab:has-text("turn${rotation}.pdf")`);
      await waitFor(page, (n) => document.querySelector('.tabs .tab.active')?.textContent.includes(n), `turn${rotation}.pdf`, `tab of ${rotation}`);
      assertEqual(await rendererOf(page, 1), 'pdfium', `rotation ${rotation}: drawn natively`);
      const [left, right, top, bottom] = await coloursAt(page, pageCanvas(1), [[0.1, 0.5], [0.9, 0.5], [0.5, 0.1], [0.5, 0.9]]);
      const sides = rotation % 180 === 0 ? ['other', 'other', top, bottom] : [left, right, 'other', 'other'];
      assertEqual(sides, expected[rotation], `rotation ${rotation}: the page's top and bottom`);
    }
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});

for (const [error, later] of [
  ['NATIVE_READER_CANCELLED', 'pdfium'],
  ['PDFIUM_RENDER_LIMIT', 'pdfjs'],
]) {
  test(`native client: after ${error} later pages are drawn by ${later}`, async ({ browser, origin }) => {
    const bytes = await textPdf(16);
    // The image fetched ahead arrives; the next two renders fail; the rest would succeed.
    const render = { sequence: [PNG, { error }, { error }, PNG] };
    const page = await openViewer(browser, origin, { config: { files: { '/n/fail.pdf': bytes }, answers: answers(bytes, 16, { render }) } });
    try {
      await openPaths(page, ['/n/fail.pdf']);
      await rendererOf(page, 1);
      // The image fetched ahead and at least one failing render (renders may be asked one at a time).
      await waitFor(page, () => window.__stub.invokes('render_native_reader').length >= 2, undefined, 'the failing renders');
      // A failed drawing is drawn by pdf.js: its text, on white.
      await waitFor(page, () => document.querySelector('canvas[data-renderer="pdfjs"]'), undefined, 'a page drawn by pdf.js after the failure');
      const before = (await renderRequests(page)).length;
      await goPage(page, 12);
      assertEqual(await rendererOf(page, 12), later, 'page 12');
      if (later === 'pdfjs') {
        const colours = await coloursAt(page, pageCanvas(12), [[0.5, 0.5], [0.05, 0.05]]);
        assertEqual(colours, ['white', 'white'], 'pdf.js draws the page on white');
        assertEqual((await renderRequests(page)).length, before, 'a disabled session asks for no more images');
      } else {
        assertEqual(await coloursAt(page, pageCanvas(12), [[0.5, 0.2]]), ['red'], 'the native image');
      }
      assertEqual(page.errors, [], 'no page errors');
    } finally {
      await page.closeContext();
    }
  });
}

test('native client: a drawing given up because its page left the view cancels its request; the session stays', async ({ browser, origin }) => {
  const bytes = await textPdf(30);
  const page = await openViewer(browser, origin, { config: { files: { '/n/scroll.pdf': bytes }, answers: answers(bytes, 30) } });
  const scrollTo = (n) =>
    page.evaluate((p) => {
      const area = document.querySelector('.pdf-scroll');
      const stage = document.querySelector(`.page-stage[data-page="${p}"]`);
      area.scrollTop += stage.getBoundingClientRect().top - area.getBoundingClientRect().top;
    }, n);
  try {
    await openPaths(page, ['/n/scroll.pdf']);
    assertEqual(await rendererOf(page, 1), 'pdfium', 'page 1');
    await waitFor(page, () => !document.querySelector('.page-navigation-loading'), undefined, 'the first navigation done');
    // From now on the back-end keeps every image waiting.
    await page.evaluate(() => window.__stub.setAnswer('render_native_reader', { hold: true }));
    const before = (await renderRequests(page)).length;
    await scrollTo(25);
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '25', undefined, 'page 25 current');
    await waitFor(page, (n) => window.__stub.invokes('render_native_reader').length > n, before, 'drawings near page 25 waiting');
    // Scrolled back: the pages near 25 leave the view and abort their drawings, each cancelling the
    // request it made by its id.
    await scrollTo(5);
    await waitFor(page, () => window.__stub.invokes('cancel_native_reader').length >= 1, undefined, 'a cancellation');
    // A drawing asked for before the hold may still be on its way when its page leaves the view,
    // so its request may be among the cancelled ones too.
    const made = new Set((await renderRequests(page)).map((r) => r.requestId));
    const cancelled = await page.evaluate(() => window.__stub.invokes('cancel_native_reader').map((c) => c.args.requestId));
    assert(cancelled.every((id) => made.has(id)), `cancellations name the waiting requests: ${JSON.stringify(cancelled)}`);
    // The back-end answers the waiting ones as cancelled; later images arrive again.
    await page.evaluate((png) => window.__stub.setAnswer('render_native_reader', png), PNG);
    while (await page.evaluate(() => window.__stub.release('render_native_reader', { error: 'NATIVE_READER_CANCELLED' })));
    // A page not drawn before is drawn natively: the cancellations did not disable the session.
    await scrollTo(12);
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '12', undefined, 'page 12 current');
    assertEqual(await rendererOf(page, 12), 'pdfium', 'page 12 is still drawn natively');
    assertEqual(await coloursAt(page, pageCanvas(12), [[0.5, 0.2]]), ['red'], 'page 12 shows the native image');
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});

test('native client: pages carrying annotations are drawn by pdf.js', async ({ browser, origin }) => {
  const bytes = await textPdf(3, [2]);
  const page = await openViewer(browser, origin, { config: { files: { '/n/links.pdf': bytes }, answers: answers(bytes, 3) } });
  try {
    await openPaths(page, ['/n/links.pdf']);
    assertEqual(await rendererOf(page, 1), 'pdfium', 'page 1 (no annotation)');
    assertEqual(await rendererOf(page, 2), 'pdfjs', 'page 2 (a link)');
    await goPage(page, 3);
    assertEqual(await rendererOf(page, 3), 'pdfium', 'page 3 (no annotation)');
    await waitFor(page, () => document.querySelector('.thumb[data-page="2"] canvas.thumb-canvas[data-renderer]'), undefined, 'thumbnail 2');
    assertEqual(await page.$eval('.thumb[data-page="2"] canvas.thumb-canvas', (c) => c.dataset.renderer), 'pdfjs', 'thumbnail of page 2');
    assertEqual((await renderRequests(page)).filter((r) => r.page === 2), [], 'page 2 was never asked of the native renderer');
  } finally {
    await page.closeContext();
  }
});

test('native client: a small file is drawn without waiting for the probe, whose session is closed when it answers', async ({ browser, origin }) => {
  const bytes = await textPdf(2, [], [400, 500]);
  const page = await openViewer(browser, origin, { config: { files: { '/n/small.pdf': bytes }, answers: answers(bytes, 2, { open: { hold: true } }) } });
  try {
    await openPaths(page, ['/n/small.pdf']);
    assertEqual(await rendererOf(page, 1), 'pdfjs', 'page 1 drawn while the probe is unanswered');
    assertEqual(await page.evaluate(() => window.__stub.invokes('open_native_reader').length), 1, 'the probe was sent');
    // The probe answers late with a session it keeps (its renderer reports a large first page).
    await page.evaluate((answer) => window.__stub.release('open_native_reader', answer), session(bytes, 2));
    await waitFor(page, () => window.__stub.invokes('close_native_reader').length === 1, undefined, 'the late session to be closed');
    const closes = await page.evaluate(() => window.__stub.invokes('close_native_reader').map((c) => c.args));
    assertEqual(closes, [{ token: session(bytes, 2).value.token }], 'the late session closed');
    assertEqual(await rendererOf(page, 2), 'pdfjs', 'page 2');
  } finally {
    await page.closeContext();
  }
});

test('native client: sessions that are not kept or do not fit the document are closed, and pdf.js draws', async ({ browser, origin }) => {
  const bytes = await textPdf(2);
  const locked = Buffer.from(await makeEncryptedPdf('pw', 2));
  const token = '0f8a5d0e-7f8c-4b1e-9a53-4d3cfb1f0a11';
  const cases = [
    // name, file, open answer, session closed, renderer asked at all
    ['an ordinary file (small, ordinary first page)', bytes, session(bytes, 2, { width: 612, height: 792, fileBytes: bytes.length }), true, false],
    ['a file whose size differs from the bytes read', bytes, session(bytes, 2, { fileBytes: bytes.length + 1 }), true, true],
    ['a session of another page count', bytes, session(bytes, 5), true, true],
    ['a password-protected file', locked, session(locked, 2), true, true],
    ['a failed open', bytes, { error: 'PDFIUM_HANDLE' }, false, false],
  ];
  for (const [name, file, open, closed, asked] of cases) {
    const page = await openViewer(browser, origin, { config: { files: { '/n/case.pdf': file }, answers: answers(file, 2, { open }) } });
    try {
      await openPaths(page, ['/n/case.pdf']);
      if (file === locked) {
        await page.waitForSelector('.password-open-dialog input[type="password"]');
        await page.fill('.password-open-dialog input[type="password"]', 'pw');
        await page.click('.password-open-dialog button:has-text("Open PDF")');
      }
      assertEqual(await rendererOf(page, 1), 'pdfjs', `${name}: page 1`);
      assertEqual(await rendererOf(page, 2), 'pdfjs', `${name}: page 2`);
      const closes = await page.evaluate(() => window.__stub.invokes('close_native_reader').map((c) => c.args));
      assertEqual(closes, closed ? [{ token }] : [], `${name}: sessions closed`);
      const requests = await renderRequests(page);
      assert(asked ? requests.every((r) => r.page === 1 && r.width === 1920) : requests.length === 0, `${name}: only the image ahead, if anything: ${JSON.stringify(requests)}`);
    } finally {
      await page.closeContext();
    }
  }
});
