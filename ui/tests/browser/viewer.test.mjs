// The viewer in the built page under the shell's content security policy: pages drawn, navigation,
// zoom, Ctrl+wheel anchoring, scroll keys, search, single-page layout and cropping of oversized pages.

import { PDFDocument } from 'pdf-lib';
import { assert, assertEqual, decidedPageCount, pageIdle, pressWhileReplaced, test, waitFor } from './harness.mjs';
import { afterFrames, inkShare, openPaths, openViewer, waitForPageCanvas } from './viewerHelpers.mjs';
import { makeTextPdf } from './viewerFixtures.mjs';

/** Twelve pages; page 3 holds "needle" 60 times, page 5 twice. */
async function searchDocument() {
  const pages = Array.from({ length: 12 }, (_, i) => [`Page ${i + 1} heading`, 'plain text line']);
  pages[2] = ['Page 3 heading', ...Array.from({ length: 15 }, () => 'needle needle needle needle')];
  pages[4] = ['Page 5 heading', 'a needle and another Needle'];
  return makeTextPdf(pages);
}

/**
 * Waits for the search of the typed word "needle" (any case) in `searchDocument`: 50 hits on page 3
 * and 2 on page 5. Each typed letter starts a search and the shorter words match as often, so the
 * whole word's results are known by their snippets, which are the longest (69 characters).
 */
const waitForWholeWordMatches = (page) =>
  waitFor(
    page,
    () => document.querySelector('.search-status')?.textContent === '52 matches' && document.querySelector('.search-results button span')?.textContent.length === 69,
    undefined,
    'the 52 matches of the whole word',
  );

const current = (page) => page.$eval('.workspace', (w) => Number(w.dataset.page));
const stageScale = (page, n) => page.$eval(`.pages-stack .page-stage[data-page="${n}"]`, (s) => Number(s.dataset.scale));

test('viewer: the first page is drawn under the security policy; navigation moves between pages and clamps', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { files: { '/v/search.pdf': await searchDocument() } } });
  try {
    await openPaths(page, ['/v/search.pdf']);
    await waitForPageCanvas(page, 1);
    const ink = await inkShare(page, '.page-stage[data-page="1"] canvas.pdf-canvas');
    assert(ink.ink > 20 && ink.share < 0.5, `page 1 shows its text: ${JSON.stringify(ink)}`);
    await waitFor(page, () => document.querySelector('.thumb[data-page="1"] canvas.thumb-canvas'), undefined, 'thumbnail of page 1');
    assertEqual(await decidedPageCount(page), '/ 12', 'page count');

    // Two quick clicks on "Next page" go two pages on from the page being navigated to.
    await page.click('.doc-controls [aria-label="Next page"]');
    await page.click('.doc-controls [aria-label="Next page"]');
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '3', undefined, 'page 3');
    await waitFor(page, () => !document.querySelector('.page-navigation-loading'), undefined, 'navigation done');
    const top = await page.evaluate(() => {
      const area = document.querySelector('.pdf-scroll').getBoundingClientRect();
      return document.querySelector('.page-stage[data-page="3"]').getBoundingClientRect().top - area.top;
    });
    assert(Math.abs(top - 16) <= 2, `page 3 stands 16 px below the top of the view, at ${top}`);

    for (const [typed, expected] of [
      ['0', 1],
      ['17', 12],
      ['7.9', 7],
    ]) {
      await page.fill('.page-number', typed);
      await page.press('.page-number', 'Enter');
      await waitFor(page, (n) => document.querySelector('.workspace').dataset.page === String(n) && !document.querySelector('.page-navigation-loading'), expected, `page ${expected} for "${typed}"`);
      assertEqual(await page.inputValue('.page-number'), String(expected), 'the field shows the current page again');
    }
    // A thumbnail click goes to its page; scrolling the view makes the page in view current.
    await page.click('.thumb[data-page="2"]');
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '2', undefined, 'page 2 from its thumbnail');
    // A thumbnail whose drawing is replaced while it is pressed still goes to its page on release.
    await waitFor(page, () => document.querySelector('.thumb[data-page="3"] canvas.thumb-canvas'), undefined, 'thumbnail of page 3');
    await pressWhileReplaced(page, '.thumb[data-page="3"] canvas.thumb-canvas');
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '3', undefined, 'page 3 from its pressed thumbnail');
    // The view scrolls to the page in the next frame and tracks scrolling again in the one after.
    await afterFrames(page);
    await page.evaluate(() => {
      const area = document.querySelector('.pdf-scroll');
      const stage = document.querySelector('.page-stage[data-page="9"]');
      area.scrollTop += stage.getBoundingClientRect().top - area.getBoundingClientRect().top;
    });
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '9', undefined, 'page 9 tracked from scrolling');
    assertEqual(page.cspViolations, [], 'no content security policy violations');
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});

test('viewer: scroll keys pressed in a burst move the view by their sum; the page area reports presses not yet shown', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { files: { '/v/search.pdf': await searchDocument() } } });
  try {
    await openPaths(page, ['/v/search.pdf']);
    await waitForPageCanvas(page, 1);
    await page.focus('.pdf-scroll');
    const start = await page.evaluate(() => {
      const area = document.querySelector('.pdf-scroll');
      window.keyScrollSeen = [];
      new MutationObserver(() => window.keyScrollSeen.push(area.dataset.keyScroll ?? null)).observe(area, { attributes: true, attributeFilter: ['data-key-scroll'] });
      return { top: area.scrollTop, step: Math.round(area.clientHeight * 0.875) };
    });
    for (let i = 0; i < 4; i++) await page.keyboard.press('PageDown');
    await page.keyboard.press('ArrowUp');
    await waitFor(page, () => window.keyScrollSeen.length > 0 && !('keyScroll' in document.querySelector('.pdf-scroll').dataset), undefined, 'every press shown');
    // Set and cleared in turn, and only when it changes (the presses may straddle frames).
    const seen = await page.evaluate(() => window.keyScrollSeen);
    assert(seen.length % 2 === 0 && seen.every((v, i) => v === (i % 2 === 0 ? 'moving' : null)), `reported while on their way, then cleared: ${JSON.stringify(seen)}`);
    assertEqual((await page.$eval('.pdf-scroll', (a) => a.scrollTop)) - start.top, 4 * start.step - 40, 'four page steps less one line');
  } finally {
    await page.closeContext();
  }
});

test('viewer: zoom steps, fit modes, Ctrl+wheel keeps the point under the pointer', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { files: { '/v/zoom.pdf': await makeTextPdf([['Zoom one'], ['Zoom two'], ['Zoom three']]) } } });
  try {
    await openPaths(page, ['/v/zoom.pdf']);
    await waitForPageCanvas(page, 1);
    await page.click('[data-ribbon-tab="View"]');
    await page.click('.ribbon-tool[title="Actual Size"]');
    await waitFor(page, () => document.querySelector('.page-stage[data-page="1"]').dataset.scale === '1', undefined, 'scale 1');
    await page.click('.ribbon-tool[title="Zoom In"]');
    await waitFor(page, () => document.querySelector('.page-stage[data-page="1"]').dataset.scale === '1.25', undefined, 'zoom in from 1 gives 1.25');
    await page.click('.ribbon-tool[title="Zoom Out"]');
    await page.click('.ribbon-tool[title="Zoom Out"]');
    await waitFor(page, () => document.querySelector('.page-stage[data-page="1"]').dataset.scale === '0.75', undefined, 'two steps out give 0.75');
    await page.click('[data-ribbon-tab="Home"]');
    assertEqual(await page.$eval('select[aria-label="Home zoom"]', (s) => s.selectedOptions[0].textContent), '75%', 'the Home zoom field');
    await page.selectOption('select[aria-label="Home zoom"]', '2');
    await waitFor(page, () => document.querySelector('.page-stage[data-page="1"]').dataset.scale === '2', undefined, 'chosen zoom 200%');

    // Fit Page: the whole first page fits the view.
    await page.click('.ribbon-tool[title="Fit Page"]');
    await waitFor(page, () => {
      const area = document.querySelector('.pdf-scroll');
      const s = document.querySelector('.page-stage[data-page="1"]').getBoundingClientRect();
      return s.height <= area.clientHeight - 47 && s.height >= area.clientHeight - 60;
    }, undefined, 'page fits the height');

    // Ctrl+wheel over page 2 zooms one level and keeps the document point under the pointer.
    const fitPage = await page.$eval('.page-stage[data-page="2"]', (s) => s.dataset.scale);
    await page.click('.ribbon-tool[title="Fit Width"]');
    await waitFor(page, (old) => document.querySelector('.page-stage[data-page="2"]').dataset.scale !== old, fitPage, 'page 2 fits the width');
    // The view keeps its place across the new layout in the frames after it.
    await afterFrames(page);
    const stage2 = await page.$eval('.page-stage[data-page="2"]', (s) => {
      s.scrollIntoView({ block: 'center' });
      const r = s.getBoundingClientRect();
      return { x: r.left + r.width * 0.3, y: r.top + r.height * 0.4, scale: Number(s.dataset.scale) };
    });
    await page.mouse.move(stage2.x, stage2.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -120);
    await page.keyboard.up('Control');
    await waitFor(page, (old) => Number(document.querySelector('.page-stage[data-page="2"]').dataset.scale) > old, stage2.scale, 'zoomed in');
    const after = await page.$eval('.page-stage[data-page="2"]', (s, p) => {
      const r = s.getBoundingClientRect();
      return { fx: (p.x - r.left) / r.width, fy: (p.y - r.top) / r.height, scale: Number(s.dataset.scale) };
    }, stage2);
    assert(Math.abs(after.fx - 0.3) < 0.01 && Math.abs(after.fy - 0.4) < 0.01, `anchor kept: ${JSON.stringify(after)}`);
    assert([0.3333, 0.5, 0.6667, 0.75, 1, 1.25, 1.5, 2, 3].includes(after.scale), `a zoom level: ${after.scale}`);
    assertEqual(await page.$eval('.workspace', (w) => w.closest('.app') !== null), true, 'page alive');
  } finally {
    await page.closeContext();
  }
});

test('viewer: search counts at most 50 hits a page, cycles with Enter and highlights matches', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { files: { '/v/search.pdf': await searchDocument() } } });
  try {
    await openPaths(page, ['/v/search.pdf']);
    await waitForPageCanvas(page, 1);
    await page.keyboard.press('Control+f');
    await waitFor(page, () => document.activeElement?.getAttribute('aria-label') === 'Find text in PDF', undefined, 'search field focused');
    assertEqual(await page.textContent('.search-status'), 'Enter text', 'status before typing');
    await page.keyboard.type('NEEDLE');
    await waitForWholeWordMatches(page);
    const first = await page.$$eval('.search-results button', (b) => [b.length, b[0].querySelector('strong').textContent, b[0].classList.contains('selected')]);
    assertEqual(first, [52, 'Page 3', true], 'results listed, the first selected');
    const snippet = await page.textContent('.search-results button span');
    assert(snippet.startsWith('Page 3 heading needle') && snippet.length === 69, `snippet around the first hit: "${snippet}"`);
    await page.keyboard.press('Shift+Enter');
    await waitFor(page, () => document.querySelector('.search-results .selected')?.textContent.startsWith('Page 5'), undefined, 'Shift+Enter wraps to the last result');
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '5', undefined, 'the result’s page is shown');
    await page.keyboard.press('Enter');
    await waitFor(page, () => document.querySelector('.search-results button')?.classList.contains('selected'), undefined, 'Enter on the last result selects the first');
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '3', undefined, 'back on page 3');
    // Page 3 carries the highlight colour over its matches.
    await waitFor(
      page,
      () => {
        const c = document.querySelector('.page-stage[data-page="3"] canvas.pdf-canvas');
        if (!c) return false;
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let yellow = 0;
        for (let i = 0; i < d.length; i += 16) if (d[i] > 230 && d[i + 1] > 200 && d[i + 2] < 180) yellow++;
        return yellow > 100;
      },
      undefined,
      'highlights on page 3',
    );
    await page.keyboard.press('Escape');
    await waitFor(page, () => !document.querySelector('.search-panel'), undefined, 'Escape closes the search');
  } finally {
    await page.closeContext();
  }
});

test('viewer: each tab keeps its search (query, matches, chosen match) across tab switches and a tool-host round trip', async ({ browser, origin }) => {
  const other = await makeTextPdf([['Another file'], ['without the word']]);
  const page = await openViewer(browser, origin, { config: { files: { '/v/search.pdf': await searchDocument(), '/v/other.pdf': other } } });
  const searchView = () =>
    page.evaluate(() => ({
      open: !!document.querySelector('.search-panel'),
      query: document.querySelector('.search-panel input')?.value ?? null,
      status: document.querySelector('.search-status')?.textContent ?? null,
      chosen: document.querySelector('.search-results .selected strong')?.textContent ?? null,
      page: document.querySelector('.workspace')?.dataset.page,
    }));
  const showTab = (path) => page.click(`.tabs .tab[data-tab-id="file:${path}"] .tab-name`);
  try {
    await openPaths(page, ['/v/search.pdf', '/v/other.pdf']);
    await waitFor(page, () => document.querySelectorAll('.tabs .tab').length === 2, undefined, 'two tabs');
    await showTab('/v/search.pdf');
    await waitForPageCanvas(page, 1);
    // Keys typed at once after Ctrl+F go into the field, even when the page's next frame is late:
    // frames are held back (their callbacks kept) until the word is typed.
    await page.evaluate(() => {
      const frame = window.requestAnimationFrame;
      const held = [];
      window.requestAnimationFrame = (callback) => held.push(callback);
      window.__showFrames = () => {
        window.requestAnimationFrame = frame;
        for (const callback of held) frame(callback);
      };
    });
    await page.keyboard.press('Control+f');
    await page.keyboard.type('needle');
    await page.evaluate(() => window.__showFrames());
    await waitForWholeWordMatches(page);
    await page.keyboard.press('Shift+Enter');
    await waitFor(page, () => document.querySelector('.search-results .selected')?.textContent.startsWith('Page 5') && document.querySelector('.workspace').dataset.page === '5', undefined, 'the last match chosen');
    const kept = { open: true, query: 'needle', status: '52 matches', chosen: 'Page 5', page: '5' };
    assertEqual(await searchView(), kept, 'the search before leaving');

    // The other tab has a search of its own (none); back on the first, its search is as it was.
    await showTab('/v/other.pdf');
    await waitFor(page, () => document.querySelector('.workspace')?.dataset.page === '1', undefined, 'the other tab');
    assertEqual((await searchView()).open, false, 'the other tab shows no search');
    await showTab('/v/search.pdf');
    await waitFor(page, () => document.querySelector('.search-panel'), undefined, 'the search panel back');
    assertEqual(await searchView(), kept, 'the search after a tab switch');

    // To the tool host and back.
    await page.click('[data-ribbon-tab="Pages"]');
    await page.click('.ribbon-tool[title="Split"]');
    await page.waitForSelector('.merge-workspace:not([hidden]) .tool-screen:not([hidden]) .tool-back-button');
    await page.click('.tool-screen:not([hidden]) .tool-back-button');
    await waitFor(page, () => document.querySelector('.merge-workspace').hidden && document.querySelector('.search-panel'), undefined, 'back to the document');
    assertEqual(await searchView(), kept, 'the search after the tool host');
    // The kept matches still work: Enter goes on to the first match on page 3.
    await page.focus('.search-panel input');
    await page.keyboard.press('Enter');
    await waitFor(page, () => document.querySelector('.search-results .selected')?.textContent.startsWith('Page 3') && document.querySelector('.workspace').dataset.page === '3', undefined, 'the next match');
  } finally {
    await page.closeContext();
  }
});

test('viewer: single-page layout shows one page; an oversized page is drawn cropped within the canvas limits', async ({ browser, origin }) => {
  const doc = await PDFDocument.create();
  doc.addPage([400, 500]);
  const big = doc.addPage([3000, 3000]);
  big.drawRectangle({ x: 0, y: 0, width: 3000, height: 3000, borderWidth: 40 });
  doc.addPage([400, 500]);
  const page = await openViewer(browser, origin, {
    deviceScaleFactor: 2,
    config: {
      files: { '/v/big.pdf': await doc.save() },
      storage: { 'zarvo-session-v1': JSON.stringify([{ path: '/v/big.pdf', page: 1, zoom: 2, mode: 'manual', rotation: 0, layout: 'single' }]) },
    },
  });
  try {
    await waitForPageCanvas(page, 1);
    assertEqual(await page.$$eval('.pages-stack > .page-stage:not(.page-staged)', (s) => s.length), 1, 'one page shown');
    await page.click('.doc-controls [aria-label="Next page"]');
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '2' && !document.querySelector('.page-staged'), undefined, 'page 2 shown alone');
    await waitForPageCanvas(page, 2);
    assertEqual(await page.$eval('.pdf-scroll', (a) => a.scrollTop), 0, 'shown from its top');
    assertEqual(await stageScale(page, 2), 2, 'zoom 2');
    const c = await page.$eval('.page-stage[data-page="2"] canvas.pdf-canvas', (c) => ({
      w: c.width,
      h: c.height,
      cssW: parseFloat(c.style.width),
      position: c.style.position,
      stageW: c.closest('.page-stage').getBoundingClientRect().width,
    }));
    assertEqual(c.stageW, 7800, 'the page is 7800 view pixels wide');
    assert(c.position === 'absolute' && c.cssW < 7800, `drawn cropped: ${JSON.stringify(c)}`);
    assert(c.w <= 8192 && c.h <= 8192 && c.w * c.h <= 16_000_000, `within the limits: ${JSON.stringify(c)}`);
    // Scrolling never changes the page in this layout. The cropped drawing follows the view once
    // the scrolling has been dealt with; by then a change of page would have shown.
    const drawnFrom = () => page.$eval('.page-stage[data-page="2"] canvas.pdf-canvas', (c) => parseFloat(c.style.top));
    const before = await drawnFrom();
    await page.evaluate(() => (document.querySelector('.pdf-scroll').scrollTop += 3000));
    await waitFor(
      page,
      (top) => document.querySelector('.workspace').dataset.page !== '2' || parseFloat(document.querySelector('.page-stage[data-page="2"] canvas.pdf-canvas')?.style.top) > top,
      before,
      'the cropped page drawn again where the view went',
    );
    assertEqual(await current(page), 2, 'still page 2');
  } finally {
    await page.closeContext();
  }
});

test('viewer: a 1,000-page document draws only the pages and thumbnails near the view, also after a long scroll', async ({ browser, origin }) => {
  const pages = Array.from({ length: 1000 }, (_, i) => [`Page ${i + 1} of the long report`, 'Lorem ipsum dolor sit amet, consectetur adipiscing elit.']);
  const page = await openViewer(browser, origin, { config: { files: { '/v/long.pdf': await makeTextPdf(pages) } } });
  const drawn = () =>
    page.evaluate(() => ({
      pages: Array.from(document.querySelectorAll('.pages-stack .page-stage'))
        .filter((s) => s.querySelector('canvas.pdf-canvas'))
        .map((s) => Number(s.dataset.page)),
      thumbs: Array.from(document.querySelectorAll('.thumb'))
        .filter((t) => t.querySelector('canvas.thumb-canvas'))
        .map((t) => Number(t.dataset.page)),
      stages: document.querySelectorAll('.pages-stack .page-stage').length,
    }));
  try {
    await openPaths(page, ['/v/long.pdf']);
    await waitForPageCanvas(page, 1);
    assertEqual(await decidedPageCount(page), '/ 1000', 'page count');
    // The boxes of the other pages are added over a few tasks once page 1 is drawn, and the pages
    // and thumbnails near the view get stages that draw: once the boxes are all there and the page
    // has done what it queued meanwhile, each of those stages draws, and nothing else does.
    await waitFor(page, () => document.querySelectorAll('.pages-stack .page-stage').length >= 1000, undefined, 'a box for every page');
    await pageIdle(page);
    await waitFor(
      page,
      () => Array.from(document.querySelectorAll('.pages-stack .page-render-host, .thumb .thumb-render-host')).every((host) => host.querySelector('canvas.pdf-canvas, canvas.thumb-canvas')),
      undefined,
      'every page and thumbnail near the view drawn',
    );
    let seen = await drawn();
    assertEqual(seen.stages, 1000, 'one stage per page');
    assert(seen.pages.length >= 1 && seen.pages.every((n) => n <= 4), `only the first pages are drawn: ${seen.pages}`);
    assert(seen.thumbs.length >= 1 && seen.thumbs.every((n) => n <= 12), `only the first thumbnails are drawn: ${seen.thumbs}`);

    // A long scroll into the middle: the pages there are drawn and those at the start are dropped.
    await page.evaluate(() => {
      const area = document.querySelector('.pdf-scroll');
      const stage = document.querySelector('.page-stage[data-page="500"]');
      area.scrollTop += stage.getBoundingClientRect().top - area.getBoundingClientRect().top;
    });
    await waitFor(page, () => document.querySelector('.workspace').dataset.page === '500', undefined, 'page 500 tracked from scrolling');
    await waitForPageCanvas(page, 500);
    // Thumbnails draw after the pages (they have the lower priority): wait for page 500's own,
    // however long a busy machine takes, and for the canvases of the pages at the start to go.
    await waitFor(page, () => document.querySelector('.thumb[data-page="500"] canvas.thumb-canvas'), undefined, 'the thumbnail of page 500');
    await waitFor(page, () => !document.querySelector('.page-stage[data-page="1"] canvas.pdf-canvas, .thumb[data-page="1"] canvas.thumb-canvas'), undefined, 'the canvases at the start dropped');
    seen = await drawn();
    assert(seen.pages.includes(500), `page 500 is drawn: ${seen.pages}`);
    assert(seen.pages.every((n) => n >= 497 && n <= 503), `only pages near page 500 keep a canvas: ${seen.pages}`);
    assert(seen.thumbs.includes(500) && seen.thumbs.every((n) => n >= 490 && n <= 510), `the thumbnail list follows the page and draws only what it shows: ${seen.thumbs}`);
    assertEqual(page.errors, [], 'no page errors');
  } finally {
    await page.closeContext();
  }
});
