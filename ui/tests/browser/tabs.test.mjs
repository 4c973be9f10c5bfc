import { activeTabName, assert, assertEqual, calls, tabNames, test, toastText, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';

async function openPaths(page, paths) {
  await page.evaluate((p) => window.__stub.emit('zarvo-pdf-open-files', p), paths);
}

test('case and slash variants of one path: two files on Linux, one tab on Windows', async ({ open }) => {
  const pdf = await makePdf(1, 'X');
  // Linux: names that differ in case are two files; a backslash is part of a name.
  const linux = await open({ config: { files: { '/docs/Report.pdf': pdf, '/docs/report.pdf': pdf, '/docs/x\\y.pdf': pdf, '/docs/x/y.pdf': pdf } } });
  await waitStarted(linux);
  await openPaths(linux, ['/docs/Report.pdf', '/docs/report.pdf', '/docs/Report.pdf', '/docs/notes.txt', '/docs/x\\y.pdf', '/docs/x/y.pdf']);
  await waitForTabs(linux, 4);
  assertEqual(await tabNames(linux), ['Report.pdf', 'report.pdf', 'x\\y.pdf', 'y.pdf'], 'Linux tabs');
  assertEqual((await calls(linux, 'read_pdf_path')).length, 4, 'each file read once; the text file never');
  // Opening a file that is already open activates its tab and moves it to the front of Recent.
  await openPaths(linux, ['/docs/Report.pdf']);
  await waitFor(linux, () => document.querySelector('.tab.active .tab-name')?.textContent.includes('Report.pdf'), undefined, 'Report.pdf active again');
  const recent = await linux.evaluate(() => JSON.parse(localStorage.getItem('zarvo-files-v3')).recent.map((e) => e.path));
  assertEqual(recent[0], '/docs/Report.pdf', 'touched file leads Recent');

  // Windows: case and slash direction do not matter.
  const win = await open({ config: { platform: 'Win32', files: { 'C:\\Docs\\Report.PDF': pdf, 'c:/docs/report.pdf': pdf, 'C:\\Docs\\Other.pdf': pdf } } });
  await waitStarted(win);
  await openPaths(win, ['C:\\Docs\\Report.PDF']);
  await waitForTabs(win, 1);
  await openPaths(win, ['c:/docs/report.pdf', 'C:\\Docs\\Other.pdf']);
  await waitForTabs(win, 2);
  assertEqual(await tabNames(win), ['Report.PDF', 'Other.pdf'], 'Windows tabs');
  assertEqual((await calls(win, 'read_pdf_path')).length, 2, 'the variant is not read again');
  assertEqual(await win.evaluate(() => document.querySelector('.tab').getAttribute('data-tab-id')), 'file:c:/docs/report.pdf', 'tab id');
});

test('Ctrl+Tab cycles through tabs, forwarded or pressed, acting once per press', async ({ open }) => {
  const pdf = await makePdf(1, 'T');
  const page = await open({
    clock: true,
    config: { files: { '/t/1.pdf': pdf, '/t/2.pdf': pdf, '/t/3.pdf': pdf }, answers: { take_pending_pdf_paths: { value: ['/t/1.pdf', '/t/2.pdf', '/t/3.pdf'] } } },
  });
  await waitStarted(page);
  await waitForTabs(page, 3);
  // Presses that are a second apart on the page's clock, far beyond the moment within which the
  // page takes a forwarded press and a real one for the same press: the clock is moved on at once.
  const later = () => page.clock.fastForward(1000);
  assertEqual(await activeTabName(page), '3.pdf', 'last opened is active');
  const forward = (shift) =>
    page.evaluate((s) => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', ctrlKey: true, shiftKey: s, bubbles: true, cancelable: true })), shift);
  await page.keyboard.press('Control+Tab');
  assertEqual(await activeTabName(page), '1.pdf', 'a real press wraps to the first tab');
  await later();
  await forward(false);
  assertEqual(await activeTabName(page), '2.pdf', 'a forwarded press moves on');
  await later();
  // The shell forwards the press and the real key reaches the page as well: one step only. The
  // forwarded copy arrives together with the real key-down, as the shell sends it, however busy
  // the machine running the test is (a copy delayed behind the tab switch's drawing could come
  // later than the pairing allows).
  await page.evaluate(() => {
    window.__twinSent = false;
    const twin = (e) => {
      if (!e.isTrusted || e.key !== 'Tab') return;
      window.removeEventListener('keydown', twin, true);
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', ctrlKey: true, bubbles: true, cancelable: true }));
      window.__twinSent = true;
    };
    window.addEventListener('keydown', twin, true);
  });
  await page.keyboard.press('Control+Tab');
  await page.waitForFunction(() => window.__twinSent === true);
  assertEqual(await activeTabName(page), '3.pdf', 'a forwarded press and its real twin act once');
  await later();
  await page.keyboard.press('Control+Shift+Tab');
  assertEqual(await activeTabName(page), '2.pdf', 'Shift goes back');
  await later();
  await forward(true);
  await forward(true);
  assertEqual(await activeTabName(page), '3.pdf', 'two forwarded presses act twice');
  await page.click('.home-tab');
  assert(await page.isVisible('.home'), 'Home shown');
  await later();
  await page.keyboard.press('Control+Tab');
  assertEqual(await activeTabName(page), '1.pdf', 'from Home Ctrl+Tab activates the first tab');
});

test('tab strip: close button, context menu, drag reordering and Go to Page', async ({ open }) => {
  const [one, five] = await Promise.all([makePdf(1, 'O'), makePdf(5, 'F')]);
  const page = await open({ config: { files: { '/t/a.pdf': five, '/t/b.pdf': one, '/t/c.pdf': one, '/t/d.pdf': one } } });
  await waitStarted(page);
  await openPaths(page, ['/t/a.pdf', '/t/b.pdf', '/t/c.pdf', '/t/d.pdf']);
  await waitForTabs(page, 4);
  // Drag d.pdf onto b.pdf: it takes b's place.
  await page.dragAndDrop('.tab[data-tab-id="file:/t/d.pdf"]', '.tab[data-tab-id="file:/t/b.pdf"]');
  assertEqual(await tabNames(page), ['a.pdf', 'd.pdf', 'b.pdf', 'c.pdf'], 'order after the drag');
  // Context menu of d.pdf: close the tabs to its right.
  await page.click('.tab[data-tab-id="file:/t/d.pdf"] .tab-name', { button: 'right' });
  assert(await page.isVisible('.zarvo-tab-context'), 'menu shown');
  await page.click('.zarvo-tab-context >> text=Close Tabs to the Right');
  await waitForTabs(page, 2);
  assertEqual(await tabNames(page), ['a.pdf', 'd.pdf'], 'tabs to the right closed');
  await page.click('.tab[data-tab-id="file:/t/d.pdf"] .tab-name', { button: 'right' });
  await page.click('.zarvo-tab-context >> text=Pin to Recent');
  const pinned = await page.evaluate(() => JSON.parse(localStorage.getItem('zarvo-files-v3')).pinned.map((e) => e.path));
  assertEqual(pinned, ['/t/d.pdf'], 'pinned');
  // Closing the active tab activates the first remaining tab.
  await page.click('.tab.active .close-tab');
  await waitForTabs(page, 1);
  assertEqual(await activeTabName(page), 'a.pdf', 'first remaining tab');
  // Go to Page (Ctrl+G): out of range is refused, a valid page is shown.
  await page.keyboard.press('Control+g');
  await page.waitForSelector('.go-to-page-dialog');
  assert((await page.textContent('.go-to-page-dialog label')).includes('Page 1–5'), 'range shown');
  await page.fill('.go-to-page-dialog input', '9');
  await page.evaluate(() => document.querySelector('.go-to-page-dialog').requestSubmit());
  assertEqual(await toastText(page), 'Enter a page between 1 and 5', 'out of range');
  await page.fill('.go-to-page-dialog input', '4');
  await page.keyboard.press('Enter');
  await waitFor(page, () => !document.querySelector('.go-to-page-dialog') && document.querySelector('.workspace').dataset.page === '4', undefined, 'page 4');
  // The view itself moved: page 4 stands at the top of the view, drawn.
  await waitFor(page, () => !document.querySelector('.page-navigation-loading'), undefined, 'navigation done');
  const top = await page.evaluate(() => {
    const area = document.querySelector('.pdf-scroll').getBoundingClientRect();
    return document.querySelector('.page-stage[data-page="4"]').getBoundingClientRect().top - area.top;
  });
  assert(Math.abs(top - 16) <= 2, `page 4 stands 16 px below the top of the view, at ${top}`);
  await waitFor(page, () => document.querySelector('.page-stage[data-page="4"] canvas.pdf-canvas'), undefined, 'page 4 drawn');
  // Ctrl+W closes the active tab and shows Home.
  await page.keyboard.press('Control+w');
  await waitFor(page, () => document.querySelector('.home') && !document.querySelector('.tabs-shell'), undefined, 'Home without tab strip');
});

test('files dropped on the window open as tabs; hovering opens nothing; other files open nothing', async ({ open }) => {
  const pdf = await makePdf(1, 'D');
  const page = await open({ config: { files: { '/drop/a.pdf': pdf, '/drop/b.PDF': pdf } } });
  await waitStarted(page);
  const drop = (type, paths) => page.evaluate(([t, p]) => window.__stub.fileDrop(t, p), [type, paths]);
  // The overlay shows while files are dragged over the window and goes when they leave.
  await drop('enter');
  await drop('over');
  assert(await page.isVisible('.pdf-window-drop'), 'overlay while files are dragged over the window');
  await drop('leave');
  assert(!(await page.isVisible('.pdf-window-drop')), 'overlay hidden when the drag leaves');
  assertEqual((await page.evaluate(() => window.__stub.invokes('read_pdf_path'))).length, 0, 'nothing read before a drop');
  // A drop of a text file opens nothing.
  await drop('enter');
  await drop('drop', ['/drop/notes.txt']);
  assert(!(await page.isVisible('.pdf-window-drop')), 'overlay hidden on drop');
  await drop('enter');
  await drop('over');
  await drop('drop', ['/drop/a.pdf', '/drop/notes.txt']);
  assert(!(await page.isVisible('.pdf-window-drop')), 'overlay hidden on drop');
  await drop('drop', ['/drop/b.PDF', '/drop/a.pdf']);
  await waitForTabs(page, 2);
  assertEqual(await tabNames(page), ['a.pdf', 'b.PDF'], 'dropped PDFs opened once each');
  assertEqual((await page.evaluate(() => window.__stub.invokes('read_pdf_path'))).length, 2, 'each dropped PDF read once');
  // While a dialog is open drops are ignored.
  await page.keyboard.press('Control+g');
  await page.waitForSelector('.go-to-page-dialog');
  await drop('enter');
  assert(!(await page.isVisible('.pdf-window-drop')), 'no overlay while a dialog is open');
});
