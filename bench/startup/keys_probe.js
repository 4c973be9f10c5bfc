// Runs in the main window's page before its own scripts (bench/startup/keys_and_exports.py). It only
// watches and, on request, presses the page's own buttons:
//  - every key press the page receives, and every scroll of any element, is counted with its time;
//  - every 50 ms, when something changed, it reports {kind: 'keys', ...}: the key presses seen, the
//    first and last press time, the last scroll time, the page number, the page at the view's
//    reference line, whether that page is drawn, and whether a navigation is pending;
//  - a request {do: 'export'} in the test inbox opens PDF to JPG / PNG from the converter menu, waits
//    for the open document to be listed, reports {kind: 'export', step: 'clicked', at} as it presses
//    "Convert to Images", then {kind: 'export', step: 'done', status} when the screen is idle again
//    (the test dismisses the folder dialog); the statuses shown meanwhile are reported as seen.
(function () {
  'use strict';
  const shell = window.__ZARVO_SHELL__;
  const report = (o) => shell.invoke('zarvo_test_report', o);
  const seen = { keys: 0, firstKey: 0, lastKey: 0, lastScroll: 0 };
  window.addEventListener('keydown', () => {
    const now = Date.now();
    seen.keys++;
    if (!seen.firstKey) seen.firstKey = now;
    seen.lastKey = now;
  }, true);
  document.addEventListener('scroll', () => { seen.lastScroll = Date.now(); }, true);

  function view() {
    const area = document.querySelector('.pdf-scroll');
    const page = Number(document.querySelector('.workspace')?.dataset.page ?? 0);
    let atLine = null;
    let drawn = false;
    if (area) {
      const a = area.getBoundingClientRect();
      const line = a.top + Math.min(180, a.height / 3);
      for (const s of area.querySelectorAll('.pages-stack > .page-stage:not(.page-staged)')) {
        const r = s.getBoundingClientRect();
        if (r.top <= line && r.bottom >= line) {
          atLine = Number(s.dataset.page);
          drawn = !!s.querySelector('canvas.pdf-canvas');
          break;
        }
      }
    }
    return { page, atLine, drawn, loading: !!document.querySelector('.page-navigation-loading'), started: !!document.querySelector('.app[data-started=true]') };
  }

  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  async function until(what, find, seconds) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const found = find();
      if (found) return found;
      if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s`);
      await pause(50);
    }
  }
  const byText = (selector, text) => Array.from(document.querySelectorAll(selector)).find((e) => e.textContent.trim() === text);
  async function exportImages() {
    const screen = () => document.querySelector('.image-screen[data-image-mode="pdf"]');
    if (!screen()) {
      (await until('Convert card', () => document.querySelector('.zarvo-tool-card[data-tool-id="convert"]'), 30)).click();
      (await until('converter button', () => document.querySelector('.converter-button'), 30)).click();
      (await until('PDF to JPG entry', () => byText('.converter-menu button', 'PDF to JPG / PNG'), 30)).click();
    }
    await until('the document listed', () => screen()?.querySelector('.pdf-strip-item:not(.waiting)'), 180);
    const main = await until('Convert to Images', () => {
      const b = screen()?.querySelector('.export-run');
      return b && !b.disabled ? b : null;
    }, 60);
    const statuses = [];
    const watch = new MutationObserver(() => {
      const text = screen()?.querySelector('.export-status')?.textContent.trim() ?? '';
      if (text && statuses[statuses.length - 1] !== text) statuses.push(text);
    });
    watch.observe(document.body, { subtree: true, childList: true, characterData: true });
    await report({ kind: 'export', step: 'clicked', at: Date.now() });
    main.click();
    await until('the screen idle again', () => screen()?.querySelector('.export-run'), 600);
    watch.disconnect();
    await report({ kind: 'export', step: 'done', statuses });
  }

  let last = '';
  let busy = false;
  (function poll() {
    const now = JSON.stringify(Object.assign({}, seen, view()));
    if (now !== last) {
      last = now;
      report(Object.assign({ kind: 'keys', at: Date.now() }, JSON.parse(now)));
    }
    if (!busy) {
      busy = true;
      shell.invoke('zarvo_test_inbox', {}).then(async (requests) => {
        for (const r of requests) {
          if (r && r.do === 'export') await exportImages().catch((e) => report({ kind: 'export', step: 'failed', error: `${e && e.message || e}; screen: ${(document.querySelector('.image-screen[data-image-mode="pdf"] .export-files') || document.body).outerHTML.slice(0, 800)}` }));
        }
      }).catch(() => {}).finally(() => { busy = false; });
    }
    setTimeout(poll, 50);
  })();
})();
