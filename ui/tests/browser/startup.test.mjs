import { assert, assertEqual, calls, tabNames, test, waitFor, waitForTabs, waitStarted, activeTabName } from './harness.mjs';
import { makePdf } from './fixtures.mjs';

test('start-up subscribes before draining the queue; a hand-over in between opens once; a queue suppresses the session', async ({ open }) => {
  const [a, b, s] = await Promise.all([makePdf(2, 'A'), makePdf(3, 'B'), makePdf(1, 'S')]);
  const page = await open({
    config: {
      files: { '/docs/a.pdf': a, '/docs/b.pdf': b, '/docs/session.pdf': s },
      answers: { take_pending_pdf_paths: { hold: true } },
      storage: { 'zarvo-session-v1': JSON.stringify([{ path: '/docs/session.pdf', page: 1, zoom: 1, mode: 'width', rotation: 0, layout: 'continuous' }]) },
    },
  });
  await waitFor(page, () => window.__stub.invokes('take_pending_pdf_paths').length === 1, undefined, 'the queue to be asked for');
  const order = await page.evaluate(() => window.__stub.calls.filter((c) => c.name === 'zarvo-pdf-open-files' || c.name === 'take_pending_pdf_paths').map((c) => `${c.kind}:${c.name}`));
  assertEqual(order, ['listen:zarvo-pdf-open-files', 'invoke:take_pending_pdf_paths'], 'subscription comes first');
  // A second launch hands over b.pdf while the queue (holding a.pdf and b.pdf) is being drained.
  assertEqual(await page.evaluate(() => window.__stub.emit('zarvo-pdf-open-files', ['/docs/b.pdf'])), 1, 'one subscriber');
  await page.evaluate(() => window.__stub.release('take_pending_pdf_paths', { value: ['/docs/a.pdf', '/docs/b.pdf'] }));
  await waitStarted(page);
  await waitForTabs(page, 2);
  const names = await tabNames(page);
  assertEqual([...names].sort(), ['a.pdf', 'b.pdf'], 'each path opens once');
  const reads = (await calls(page, 'read_pdf_path')).map((c) => c.args.path);
  assert(!reads.includes('/docs/session.pdf'), 'the stored session is not restored when the queue has paths');
  assertEqual((await calls(page, 'has_pending_app_update')).length, 1, 'pending update asked at the end of start-up');
});

test('start-up with an empty queue restores the session with its pages and view settings', async ({ open }) => {
  const [a, b] = await Promise.all([makePdf(5, 'A'), makePdf(2, 'B')]);
  const session = [
    { path: '/docs/a.pdf', page: 4, zoom: 1.5, mode: 'manual', rotation: 90, layout: 'single' },
    { path: '/docs/missing.pdf', page: 1, zoom: 1, mode: 'width', rotation: 0, layout: 'continuous' },
    { path: '/docs/b.pdf', page: 9, zoom: 1, mode: 'page', rotation: 0, layout: 'continuous' },
  ];
  const page = await open({ config: { files: { '/docs/a.pdf': a, '/docs/b.pdf': b }, storage: { 'zarvo-session-v1': JSON.stringify(session) } } });
  await waitStarted(page);
  await waitForTabs(page, 2);
  assertEqual(await tabNames(page), ['a.pdf', 'b.pdf'], 'tabs in session order; the missing file is left out');
  assert((await page.textContent('.toast')).includes('missing.pdf'), 'the missing file is reported');
  await page.click('.tabs .tab:nth-child(2) .tab-name');
  await waitFor(page, () => document.querySelector('.workspace')?.getAttribute('data-page') === '4', undefined, 'page 4 of a.pdf');
  await page.click('.tabs .tab:nth-child(3) .tab-name');
  await waitFor(page, () => document.querySelector('.workspace')?.getAttribute('data-page') === '2', undefined, 'page clamped to 2');
  // The session is written again once the application runs: the rotation and mode survive.
  await waitFor(
    page,
    () => {
      const s = JSON.parse(localStorage.getItem('zarvo-session-v1') || '[]');
      return s.length === 2 && s[0].rotation === 90 && s[0].mode === 'manual' && s[1].page === 2;
    },
    undefined,
    'the session to be written back',
  );
  // Fonts are asked for once at start (the editor's Text Format group lists them).
  assertEqual((await calls(page, 'list_system_fonts')).length, 1, 'system fonts asked for once');
  assertEqual(await activeTabName(page), 'b.pdf', 'active tab');
});

/** The width and height a PNG declares, or null for bytes that are not a PNG. */
function pngSize(bytes) {
  const png = Buffer.from(bytes);
  if (png.length < 24 || !png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) || png.toString('latin1', 12, 16) !== 'IHDR') return null;
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

test('the product logo: a 256-pixel square image on Home and in About, and the 1024-pixel /zarvo-pdf.png', async ({ open }) => {
  const page = await open();
  await waitStarted(page);
  const logo = async (selector) => {
    await page.waitForFunction((s) => document.querySelector(s)?.complete && document.querySelector(s).naturalWidth > 0, selector, { timeout: 10000 });
    return page.$eval(selector, (img) => ({
      alt: img.alt,
      classes: img.className,
      draggable: img.draggable,
      untranslated: img.hasAttribute('data-no-translate'),
      natural: [img.naturalWidth, img.naturalHeight],
      shown: [Math.round(img.getBoundingClientRect().width), Math.round(img.getBoundingClientRect().height)],
      src: new URL(img.src).pathname,
    }));
  };
  const home = await logo('.home-identity img.brand-logo');
  assertEqual({ ...home, shown: undefined, src: undefined }, { alt: 'Zarvo PDF', classes: 'brand-logo zarvo-home-mark', draggable: false, untranslated: true, natural: [256, 256], shown: undefined, src: undefined }, 'the Home mark');
  assert(/^\/assets\/zarvo-pdf-square-[\w-]+\.png$/.test(home.src), `the square logo is a hashed asset: ${home.src}`);
  assert(home.shown[0] === home.shown[1] && home.shown[0] >= 35, `shown square: ${home.shown}`);
  await page.click('[data-ribbon-tab="About"]');
  const about = await logo('.about-product img.brand-logo');
  assertEqual([about.classes, about.alt, about.src, about.shown], ['brand-logo about-brand-logo', 'Zarvo PDF', home.src, [44, 44]], 'the About logo');
  // The square logo and the large one are drawn from one source at their sizes.
  const fetched = await page.evaluate(async (paths) => Promise.all(paths.map(async (p) => Array.from(new Uint8Array(await (await fetch(p)).arrayBuffer())))), [home.src, '/zarvo-pdf.png']);
  assertEqual(fetched.map(pngSize), [[256, 256], [1024, 1024]], 'the PNG sizes');
});
