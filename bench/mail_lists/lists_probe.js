// Run in the main window of the product page by lists_bench.py. It takes one step at a time from
// the benchmark's inbox and reports {kind: "step", n, ...} when the step is done:
//   {n, kind: "answer", list, other}: calls the list command `list` (none: nothing) and, from then
//     until its answer has reached the page, calls the quick command `other` every 10 ms; reports
//     the worst of those answers, the UI thread's longest pause meanwhile and the page's own
//     {otherMs, polls, listMs, listFailed, uiGapMs, pageGapMs}.
//   {n, kind: "history"}: presses History on the ribbon and times the press to the table (or the
//     empty or failure line) shown in the dialog, then closes the dialog; reports {shownMs, rows}.
(function () {
  'use strict';
  const shell = window.__ZARVO_SHELL__;
  const report = (entry) => shell.invoke('zarvo_test_report', entry);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const q = (selector) => document.querySelector(selector);
  // Resolves with fn's value once it is truthy, checked after every change of the page.
  const when = (fn) =>
    new Promise((resolve) => {
      const found = fn();
      if (found) return resolve(found);
      const observer = new MutationObserver(() => {
        const value = fn();
        if (value) {
          observer.disconnect();
          resolve(value);
        }
      });
      observer.observe(document.documentElement, { childList: true, subtree: true, characterData: true, attributes: true });
    });
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  async function nextStep() {
    for (;;) {
      const steps = await shell.invoke('zarvo_test_inbox', {});
      if (steps.length) return steps[0];
      await sleep(30);
    }
  }

  async function answerStep(step) {
    await shell.invoke('zarvo_test_ui_gap', {});
    const listStarted = performance.now();
    let listFailed = false;
    let listDone = !step.list;
    const list = step.list
      ? shell.invoke(step.list, {}).then(
          () => performance.now() - listStarted,
          () => {
            listFailed = true;
            return performance.now() - listStarted;
          },
        )
      : Promise.resolve(0);
    list.then(() => {
      listDone = true;
    });
    // The quick command is called again 10 ms after each answer from the list call's start until
    // its answer has reached the page (once at least, with no list); the worst answer counts.
    // A wait that ends late tells how long the page's own thread was held meanwhile.
    let worstMs = 0;
    let pageGapMs = 0;
    let polls = 0;
    do {
      const started = performance.now();
      await shell.invoke(step.other, {});
      worstMs = Math.max(worstMs, performance.now() - started);
      polls += 1;
      if (listDone) break;
      const slept = performance.now();
      await sleep(10);
      pageGapMs = Math.max(pageGapMs, performance.now() - slept - 10);
    } while (!listDone);
    const listMs = await list;
    const uiGapMs = await shell.invoke('zarvo_test_ui_gap', {});
    return { otherMs: worstMs, polls, listMs, listFailed, uiGapMs, pageGapMs };
  }

  async function historyStep() {
    (await when(() => q('[data-ribbon-tab="Files & Mail"]'))).click();
    const button = await when(() => q('.ribbon-tool[title="History"]:not([disabled])'));
    const started = performance.now();
    button.click();
    const shown = await when(() => {
      const dialog = q('.mail-history-dialog');
      if (!dialog) return null;
      const rows = dialog.querySelectorAll('.sent-history-table tbody tr').length;
      if (rows) return { rows };
      const line = dialog.querySelector('.mail-history-scroll p, .contact-history-message');
      return line && line.textContent !== 'Loading…' ? { rows: 0, line: line.textContent } : null;
    });
    await painted();
    const shownMs = performance.now() - started;
    Array.from(document.querySelectorAll('.mail-history-dialog button')).find((b) => b.textContent.trim() === 'Close').click();
    await when(() => !q('.mail-history-dialog'));
    return { shownMs, ...shown };
  }

  (async function () {
    if (document.readyState === 'loading') await new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve, { once: true }));
    await when(() => q('.app[data-started=true]'));
    await report({ kind: 'ready' });
    for (;;) {
      const step = await nextStep();
      try {
        const result = step.kind === 'history' ? await historyStep() : await answerStep(step);
        await report({ kind: 'step', n: step.n, ...result });
      } catch (e) {
        await report({ kind: 'step', n: step.n, error: String(e && e.message ? e.message : e) });
      }
    }
  })();
})();
