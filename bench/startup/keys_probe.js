// Runs in the main window's page before its own scripts, after the probe of tests/gui/documentrounds.py
// (bench/startup/keys_and_exports.py puts them together), which watches the page, counts its key
// presses and scrolls and hands this script its requests. This one only presses the page's own
// buttons: a request {do: 'export'} in the test inbox opens PDF to JPG / PNG from the converter menu,
// waits for the open document to be listed, reports {kind: 'export', step: 'clicked', at} as it
// presses "Convert to Images", then {kind: 'export', step: 'done', status} when the screen is idle
// again (the test dismisses the folder dialog); the statuses shown meanwhile are reported as seen.
(function () {
  'use strict';
  const shell = window.__ZARVO_SHELL__;
  const report = (o) => shell.invoke('zarvo_test_report', o);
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

  window.__ZARVO_PROBE_REQUESTS__.export = () => exportImages().catch((e) => report({ kind: 'export', step: 'failed', error: `${e && e.message || e}; screen: ${(document.querySelector('.image-screen[data-image-mode="pdf"] .export-files') || document.body).outerHTML.slice(0, 800)}` }));
})();
