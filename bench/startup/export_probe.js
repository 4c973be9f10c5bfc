// Runs in the main window's page before its own scripts (the export_images part of
// bench/startup/keys_and_exports.py). Once page 1 of the opened document is drawn, it opens PDF to
// JPG / PNG from the converter menu of the shown tools screen, waits for the open document to be
// listed and its page cards drawn (as a person sees them before pressing), reports
// {kind: 'export', step: 'clicked', at} as it presses "Convert to Images", then
// {kind: 'export', step: 'done', statuses} when the screen is idle again (the bench dismisses the
// folder dialog); the statuses shown meanwhile are reported in the order seen, each {text, ms} with
// the milliseconds from the press.
(function () {
  'use strict';
  const shell = window.__ZARVO_SHELL__;
  const report = (o) => shell.invoke('zarvo_test_report', Object.assign({ kind: 'export' }, o));
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  async function until(what, find, seconds) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const found = find();
      if (found) return found;
      if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s`);
      await pause(20);
    }
  }
  const byText = (selector, text) => Array.from(document.querySelectorAll(selector)).find((e) => e.textContent.trim() === text);
  const screen = () => document.querySelector('.merge-workspace:not([hidden]) .image-screen[data-image-mode="pdf"]');

  async function exportImages() {
    await until('page 1 drawn', () => document.querySelector('.pages-stack .page-stage[data-page="1"] canvas.pdf-canvas'), 180);
    (await until('Convert card', () => document.querySelector('.zarvo-tool-card[data-tool-id="convert"]'), 60)).click();
    (await until('converter button', () => document.querySelector('.merge-workspace:not([hidden]) .converter-button'), 60)).click();
    (await until('PDF to JPG entry', () => byText('.converter-menu button', 'PDF to JPG / PNG'), 30)).click();
    await until('the document listed', () => screen()?.querySelector('.pdf-strip-item:not(.waiting)'), 180);
    await until('the page cards drawn', () => {
      const cards = screen()?.querySelectorAll('.pdf-page-card') ?? [];
      return cards.length > 0 && Array.from(cards).every((c) => c.querySelector('canvas'));
    }, 180);
    const main = await until('Convert to Images', () => {
      const b = screen()?.querySelector('.export-run');
      return b && !b.disabled ? b : null;
    }, 60);
    const statuses = [];
    let clickedAt = 0;
    const watch = new MutationObserver(() => {
      const text = screen()?.querySelector('.export-status')?.textContent.trim() ?? '';
      if (text && statuses[statuses.length - 1]?.text !== text) statuses.push({ text, ms: Date.now() - clickedAt });
    });
    watch.observe(document.body, { subtree: true, childList: true, characterData: true });
    clickedAt = Date.now();
    await report({ step: 'clicked', at: clickedAt });
    main.click();
    // The run shows its status first, then the screen is idle again once the dialog is dismissed.
    await until('the run started', () => statuses.length > 0, 60);
    await until('the screen idle again', () => !screen()?.querySelector('.export-status'), 600);
    watch.disconnect();
    await report({ step: 'done', statuses });
  }

  exportImages().catch((e) => report({ step: 'failed', error: String((e && e.message) || e) }));
})();
