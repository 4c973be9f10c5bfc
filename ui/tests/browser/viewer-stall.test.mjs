// A file that stalls pdf.js costs that file alone: its loading or drawing stops at its time limit
// (shortened here), its page shows the error box or the file is refused, and a good file opened
// right after it opens at once; the good file's search and thumbnails keep working. A stopped
// document loads again on "Retry page". A page drawing under way gives way to a file being opened.

import { PDFDocument, PDFName, StandardFonts } from 'pdf-lib';
import { assert, assertEqual, test, toastText, waitFor } from './harness.mjs';
import { inkShare, openPaths, openViewer } from './viewerHelpers.mjs';
import { makeTextPdf } from './viewerFixtures.mjs';
import { makeEndlessContent, makeGiantImage, makeHugeObjectNumber, makeSelfReferencingForm, makeStrokes } from './stallFixtures.mjs';

// Short enough to keep the tests quick, long enough that the good file's own work (its text for
// the search, its thumbnails) stays within them on a machine shared by many jobs.
const LIMITS = { loadMs: 6000, renderMs: 6000, parseMs: 6000 };
const SECONDS = LIMITS.renderMs / 1000;
// Without the limits the good file never opens; with them it is on screen a few seconds after the
// stuck file's limit. The bound leaves room for a machine shared by many jobs.
const GOOD_FILE_WITHIN_MS = 60000;

/** Waits for the outcome of a file: its tab's first page shown or failed, or the open failure message. */
async function outcomeOf(page, name, timeout) {
  const handle = await page
    .waitForFunction(
      (n) => {
        const toast = document.querySelector('.toast-text')?.textContent ?? '';
        if (toast === `Cannot open ${n}. The file may have moved, be damaged, or require a password.`) return 'refused';
        const active = document.querySelector('.tabs .tab.active .tab-name')?.textContent.replace('●', '').trim();
        if (active !== n) return false;
        const stage = document.querySelector('.pages-stack .page-stage[data-page="1"]');
        if (stage?.querySelector('.render-error')) return 'page-error';
        if (stage?.querySelector('canvas.pdf-canvas')) return 'shown';
        return false;
      },
      name,
      { timeout, polling: 50 },
    )
    .catch(() => null);
  return handle ? handle.jsonValue() : 'blank';
}

// Each kind with what its tab shows once the limits have acted: the drawing that never ends stops
// with the page's error box; pdf.js leaves out the giant image and reads the large object numbers.
const KINDS = [
  { kind: 'a self-referencing form', make: makeSelfReferencingForm, expected: ['page-error'] },
  { kind: 'an endless content stream', make: makeEndlessContent, expected: ['page-error'] },
  { kind: 'a giant declared image', make: makeGiantImage, expected: ['shown', 'page-error'] },
  { kind: 'an object number near 2^31', make: makeHugeObjectNumber, expected: ['shown', 'page-error'] },
];

for (const { kind, make, expected } of KINDS) {
  test(`viewer stall: ${kind} costs that file alone; the next file opens and draws, searches and shows thumbnails`, async ({ browser, origin }) => {
    const good = await makeTextPdf([['Harbour report'], ['Second page'], ['Third page']]);
    const page = await openViewer(browser, origin, { timeLimits: LIMITS, config: { files: { '/s/stuck.pdf': await make(), '/s/good.pdf': good } } });
    try {
      const started = Date.now();
      await openPaths(page, ['/s/stuck.pdf']);
      await openPaths(page, ['/s/good.pdf']);
      await page.waitForFunction(() => document.querySelector('.tabs .tab.active .tab-name')?.textContent.includes('good.pdf') && document.querySelector('.pages-stack .page-stage[data-page="1"] canvas.pdf-canvas'), undefined, {
        timeout: GOOD_FILE_WITHIN_MS,
        polling: 50,
      });
      const goodAfter = Date.now() - started;
      assert((await inkShare(page, '.page-stage[data-page="1"] canvas.pdf-canvas')).ink > 10, 'the good file’s first page is drawn');

      // The good file's thumbnails and search work while the stuck file's worker is stopped.
      await waitFor(page, () => document.querySelector('.thumb[data-page="1"] canvas.thumb-canvas'), undefined, 'the good file’s first thumbnail');
      await page.keyboard.press('Control+f');
      await page.keyboard.type('harbour');
      await waitFor(page, () => document.querySelector('.search-status')?.textContent === '1 matches', undefined, 'the good file is searched');
      await page.keyboard.press('Escape');

      // The stuck file's tab: the page's error box (never a blank page), or the open failure message.
      const tabs = await page.$$eval('.tabs .tab .tab-name', (els) => els.map((e) => e.textContent.replace('●', '').trim()));
      let outcome;
      if (tabs.includes('stuck.pdf')) {
        await page.click('.tabs .tab[data-tab-id="file:/s/stuck.pdf"] .tab-name');
        outcome = await outcomeOf(page, 'stuck.pdf', LIMITS.renderMs + 45000);
      } else {
        outcome = (await toastText(page)).startsWith('Cannot open stuck.pdf.') ? 'refused' : 'blank';
      }
      console.log(`      ${kind}: ${outcome}; the good file drawn ${goodAfter} ms after both were opened`);
      assert(expected.includes(outcome), `the stuck file shows ${expected.join(' or ')}, not ${outcome}`);
      if (outcome === 'page-error') {
        const box = await page.$eval('.page-stage[data-page="1"] .render-error', (e) => ({ text: e.textContent, buttons: Array.from(e.querySelectorAll('button'), (b) => b.textContent) }));
        assert(box.text.startsWith('Unable to render this page'), `the error box: ${box.text}`);
        assertEqual(box.buttons, ['Retry page', 'Try PDF recovery'], 'the error box’s buttons');
      }
      assertEqual(page.errors, [], 'no page errors');
    } finally {
      await page.closeContext();
    }
  });
}

test('viewer stall: a drawing under way gives way to a file being opened and draws again from the start once the opening is over', async ({ browser, origin }) => {
  // Many short strokes: far more slices of pdf.js's work than the opening needs to begin.
  const STROKES = 100000;
  const page = await openViewer(browser, origin, {
    timeLimits: { renderMs: 120_000 },
    config: { files: { '/s/strokes.pdf': await makeStrokes(STROKES, '0 0 m 2 2 l S\n') }, storage: { 'zarvo-thumbnails': 'false' } },
  });
  try {
    // Counts the strokes the page's canvases draw; at the first one, the next file is opened, and
    // its bytes come only when the test says, so that its opening lasts until then.
    await page.evaluate(() => {
      window.__strokes = 0;
      const stroke = CanvasRenderingContext2D.prototype.stroke;
      CanvasRenderingContext2D.prototype.stroke = function (...args) {
        window.__strokes += 1;
        if (window.__strokes === 1) {
          window.__stub.setAnswer('read_pdf_path', { hold: true });
          window.__stub.emit('zarvo-pdf-open-files', ['/s/later.pdf']);
        }
        return stroke.apply(this, args);
      };
    });
    await openPaths(page, ['/s/strokes.pdf']);
    await waitFor(page, () => window.__stub.calls.some((c) => c.name === 'read_pdf_path' && c.args?.path === '/s/later.pdf'), undefined, 'the next file is being read');
    const before = await page.evaluate(() => ({ strokes: window.__strokes, drawn: !!document.querySelector('.page-stage[data-page="1"] canvas.pdf-canvas') }));
    assert(!before.drawn && before.strokes < STROKES, `the page is still being drawn when the next file is read: ${JSON.stringify(before)}`);
    await page.evaluate(() => window.__stub.release('read_pdf_path', { error: 'No such file' }));
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent.startsWith('Cannot open later.pdf.'), undefined, 'the failed opening told');
    await waitFor(page, () => document.querySelector('.pages-stack .page-stage[data-page="1"] canvas.pdf-canvas'), undefined, 'the page drawn after the opening');
    // Given up at a slice and begun again: every stroke drawn once more after those drawn before.
    const total = await page.evaluate(() => window.__strokes);
    assert(total >= before.strokes + STROKES, `${total} strokes drawn, ${before.strokes} of them before the opening`);
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});

/** Two pages: page 1 plain text, page 2 a form that draws itself twice at every level. */
async function stallOnPageTwo() {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  doc.addPage([300, 400]).drawText('Page one is fine', { x: 30, y: 340, size: 18, font });
  const second = doc.addPage([300, 400]);
  const form = doc.context.stream('/Me Do /Me Do', { Type: 'XObject', Subtype: 'Form', BBox: [0, 0, 100, 100] });
  const ref = doc.context.register(form);
  form.dict.set(PDFName.of('Resources'), doc.context.obj({ XObject: { Me: ref } }));
  second.node.set(PDFName.of('Resources'), doc.context.obj({ XObject: { Me: ref } }));
  second.node.set(PDFName.of('Contents'), doc.context.register(doc.context.stream('q /Me Do Q')));
  return doc.save();
}

test('viewer stall: a page past its time limit stops its document; Retry loads the document again and gives the page longer', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, {
    timeLimits: LIMITS,
    config: { files: { '/s/half.pdf': await stallOnPageTwo() }, storage: { 'zarvo-thumbnails': 'false' } },
  });
  try {
    await openPaths(page, ['/s/half.pdf']);
    const errorOf = (n) => page.$eval(`.page-stage[data-page="${n}"] .render-error small`, (e) => e.textContent).catch(() => '');
    await waitFor(page, () => document.querySelector('.page-stage[data-page="2"] .render-error'), undefined, 'page 2 fails');
    assertEqual(await errorOf(2), `TimeoutError: The page did not finish drawing within ${SECONDS} seconds.`, 'page 2 went past its limit');
    assert((await inkShare(page, '.page-stage[data-page="1"] canvas.pdf-canvas')).ink > 10, 'page 1 was drawn before');
    await page.$eval('.page-stage[data-page="1"] canvas.pdf-canvas', (c) => (c.dataset.before = 'yes'));

    // Retry loads the stopped document on a new worker: page 1 is drawn anew from it, and page 2
    // is given twice the time before it fails again.
    await page.click('.page-stage[data-page="2"] .render-error button:text-is("Retry page")');
    await waitFor(page, () => document.querySelector('.page-stage[data-page="1"] canvas.pdf-canvas:not([data-before])'), undefined, 'page 1 drawn from the reloaded document');
    await waitFor(page, (s) => document.querySelector('.page-stage[data-page="2"] .render-error small')?.textContent.includes(`within ${s} seconds`), 2 * SECONDS, 'page 2 fails again after twice the time');
    assert((await inkShare(page, '.page-stage[data-page="1"] canvas.pdf-canvas')).ink > 10, 'page 1 shows its text');
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});

test('viewer stall: a thumbnail that fails keeps its error box and text inside the thumbnail', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { timeLimits: LIMITS, config: { files: { '/s/half.pdf': await stallOnPageTwo() } } });
  try {
    await openPaths(page, ['/s/half.pdf']);
    await waitFor(page, () => document.querySelector('.thumb-stage[data-page="2"] .render-error small')?.textContent, undefined, 'thumbnail 2 fails');
    const box = await page.$eval('.thumb-stage[data-page="2"]', (stage) => {
      const rect = (e) => e.getBoundingClientRect().toJSON();
      const error = stage.querySelector('.render-error');
      const text = error.querySelector('small');
      return { stage: rect(stage), error: rect(error), text: rect(text), title: text.title, content: text.textContent};
    });
    assert(box.content.length > 40, `a long error text: ${box.content}`);
    assertEqual(box.title, box.content, 'the whole error text is the tooltip');
    const inside = (r, outer) => r.left >= outer.left - 0.5 && r.right <= outer.right + 0.5 && r.top >= outer.top - 0.5 && r.bottom <= outer.bottom + 0.5;
    assert(inside(box.error, box.stage), `the error box stays inside the thumbnail: ${JSON.stringify(box)}`);
    assert(inside(box.text, box.stage), `the error text stays inside the thumbnail: ${JSON.stringify(box)}`);
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});

test('viewer stall: Go to Page to a page that does not draw in time leaves the current page as it was and tells the failure', async ({ browser, origin }) => {
  // Page 2's drawing never ends, so the navigation gives up after its 15 seconds. The drawing's own
  // limit is far longer: page 2 starts drawing at the opening, and were its limit to run out before
  // the navigation's, the navigation would end on page 2 shown failed (a busy machine took that long
  // from the opening to the Enter).
  const page = await openViewer(browser, origin, {
    timeLimits: { ...LIMITS, renderMs: 600_000 },
    config: { files: { '/s/half.pdf': await stallOnPageTwo() }, storage: { 'zarvo-thumbnails': 'false' } },
  });
  try {
    await openPaths(page, ['/s/half.pdf']);
    await waitFor(page, () => document.querySelector('.page-stage[data-page="1"] canvas.pdf-canvas'), undefined, 'page 1 drawn');
    await page.keyboard.press('Control+g');
    await page.waitForSelector('.go-to-page-dialog');
    await page.fill('.go-to-page-dialog input', '2');
    await page.keyboard.press('Enter');
    await waitFor(page, () => !document.querySelector('.go-to-page-dialog'), undefined, 'dialog closed');
    assertEqual(await page.$eval('.workspace', (w) => w.dataset.page), '1', 'the page changes only once the target is shown');
    // The navigation gives up after 15 seconds and says so; the tab stays on its page.
    await waitFor(page, () => document.querySelector('.toast .toast-text')?.textContent === 'Unable to display the requested page. Please retry.', undefined, 'failure told');
    assertEqual(await page.$eval('.workspace', (w) => w.dataset.page), '1', 'still on page 1');
    assertEqual(await page.$eval('.page-number', (i) => i.value), '1', 'the page field shows page 1');
  } finally {
    await page.closeContext();
  }
});
