// Runs in the main window's page before its own scripts (bench/startup/keys_and_exports.py). It only
// watches:
//  - every key press the page receives, and every scroll of any element, is counted with its time;
//  - every 50 ms, when something changed, it reports {kind: 'keys', ...}: the key presses seen, the
//    first and last press time, the last scroll time, the page number, the page at the view's
//    reference line, whether that page is drawn, and whether a navigation is pending.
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

  let last = '';
  (function poll() {
    const now = JSON.stringify(Object.assign({}, seen, view()));
    if (now !== last) {
      last = now;
      report(Object.assign({ kind: 'keys', at: Date.now() }, JSON.parse(now)));
    }
    setTimeout(poll, 50);
  })();
})();
