// Every real-world file of the shared corpus either shows its first page or the viewer's clear
// failure message (the file cannot be opened, or the page cannot be rendered), or asks for its
// password; none hangs, leaves its page blank or crashes the page. Files are opened a few at a time
// in separate pages. The viewer's own time limits (loading, drawing) bound how long a file can take.

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { assert, test } from './harness.mjs';
import { corpusForSweep } from './fixtures.mjs';
import { openViewer } from './viewerHelpers.mjs';

// The viewer answers every file within its time limits (20 s to load, 20 s to draw once the page
// has its render slot); a file without an answer after this long is stuck.
const PER_FILE_MS = 60_000;
const PAGES = 3;

/**
 * Opens one file and answers what the viewer shows: shown, page-error, refused or password; blank
 * when its tab opened but its first page shows neither a drawing nor the error box; hang when the
 * opening gave no answer at all.
 */
async function outcomeOf(page, name) {
  await page.evaluate(() => document.querySelector('.toast button')?.click());
  await page.evaluate((p) => window.__stub.emit('zarvo-pdf-open-files', [p]), `/corpus/${name}`);
  const handle = await page
    .waitForFunction(
      (n) => {
        if (document.querySelector('.password-open-dialog')) return 'password';
        const toast = document.querySelector('.toast-text')?.textContent ?? '';
        if (toast === `Cannot open ${n}. The file may have moved, be damaged, or require a password.`) return 'refused';
        if (!document.querySelector('.tabs .tab.active')) return false;
        const stage = document.querySelector('.pages-stack .page-stage[data-page="1"]');
        if (stage?.querySelector('canvas.pdf-canvas')) return 'shown';
        if (stage?.querySelector('.render-error')) return 'page-error';
        return false;
      },
      name,
      { timeout: PER_FILE_MS, polling: 50 },
    )
    .catch(() => null);
  if (handle) return handle.jsonValue();
  return (await page.evaluate(() => !!document.querySelector('.tabs .tab.active')).catch(() => false)) ? 'blank' : 'hang';
}

// Each kind of outcome with how the sweep prints it; the last two fail the sweep.
const OUTCOMES = [
  ['shown', 'show their first page'],
  ['page-error', "show the page's render failure"],
  ['refused', 'are refused with the open failure message'],
  ['password', 'ask for a password'],
  ['blank', 'leave their first page blank'],
  ['hang', 'give no answer'],
];
const FAILED = new Set(['blank', 'hang']);

/** What the page shows when a file gave no answer, so that a stall can be told apart from a slow file. */
async function hangState(page) {
  return page
    .evaluate(() => ({
      tabs: Array.from(document.querySelectorAll('.tabs .tab .tab-name'), (e) => e.textContent),
      toast: document.querySelector('.toast-text')?.textContent ?? '',
      dialogs: Array.from(document.querySelectorAll('.modal'), (e) => e.className),
      stages: document.querySelectorAll('.pages-stack .page-stage').length,
      canvases: document.querySelectorAll('canvas.pdf-canvas').length,
      errors: Array.from(document.querySelectorAll('.render-error'), (e) => e.textContent),
    }))
    .then((state) => JSON.stringify(state))
    .catch((error) => `the page does not answer: ${error}`);
}

/** Back to the Home page with no tab left, declining to save a repaired copy. */
async function closeAll(page) {
  await page.keyboard.press('Escape');
  // What the page shows: the save question, the number of open tabs, or Home.
  const stateOf = (before) => {
    if (document.querySelector('.save-changes-dialog')) return before !== 'ask' && 'ask';
    const now = document.querySelector('.tabs .tab.active') ? `tabs ${document.querySelectorAll('.tabs .tab').length}` : 'home';
    return now !== before && now;
  };
  for (let state = await page.evaluate(stateOf, ''), i = 0; i < 10; i++) {
    if (state === 'home') return;
    if (state === 'ask') await page.click('.save-changes-dialog button:has-text("Don\'t Save")');
    else await page.click('.tabs .tab.active .close-tab');
    // Each click closes a tab or asks about it: wait for the page to show that.
    state = await (await page.waitForFunction(stateOf, state, { polling: 25 })).jsonValue();
  }
  throw new Error('tabs do not close');
}

test('viewer corpus: every file shows its first page or a clear failure; none hangs or crashes', async ({ browser, origin }) => {
  const dir = corpusForSweep();
  if (!dir) return;
  const names = readdirSync(dir)
    .filter((f) => f.toLowerCase().endsWith('.pdf'))
    .sort();
  const queue = names.slice();
  const results = new Map();
  const problems = [];
  // A file without an answer is tried once more in a fresh page: a file that hangs does so again,
  // while a machine that stalled for a minute under load does not.
  const retried = [];

  async function worker() {
    let page = null;
    const start = async () => {
      const files = {};
      for (const n of names) files[`/corpus/${n}`] = readFileSync(join(dir, n));
      page = await openViewer(browser, origin, { config: { files } });
      page.crashed = false;
      page.on('crash', () => (page.crashed = true));
    };
    try {
      await start();
      for (let name = queue.shift(); name; name = queue.shift()) {
        let outcome = await outcomeOf(page, name);
        if (FAILED.has(outcome) && !retried.some((r) => r.name === name)) {
          retried.push({ name, state: await hangState(page) });
          await page.closeContext().catch(() => {});
          await start();
          outcome = await outcomeOf(page, name);
          if (FAILED.has(outcome)) retried.at(-1).again = await hangState(page);
        }
        results.set(name, outcome);
        const alive = !page.crashed && (await page.evaluate(() => document.querySelector('.app') !== null).catch(() => false));
        if (!alive) problems.push(`${name}: crashed the page`);
        if (FAILED.has(outcome) || !alive) {
          // A stuck opening holds the queue of openings: continue in a fresh page.
          await page.closeContext().catch(() => {});
          await start();
          continue;
        }
        await closeAll(page);
      }
      if (page.errors.length) problems.push(...page.errors.map((e) => `page error: ${e}`));
    } finally {
      await page?.closeContext().catch(() => {});
    }
  }
  await Promise.all(Array.from({ length: PAGES }, worker));

  const named = (kind) => Array.from(results).filter(([, o]) => o === kind).map(([n]) => n);
  console.log(`      corpus: ${results.size} files from ${dir}`);
  for (const [kind, text] of OUTCOMES) console.log(`      ${String(named(kind).length).padStart(5)} ${text}`);
  for (const [kind] of OUTCOMES) {
    if (kind !== 'shown' && named(kind).length) console.log(`      ${kind}: ${named(kind).join(', ')}`);
  }
  for (const r of retried) console.log(`      no answer at first, tried again: ${r.name}: ${r.state}${r.again ? `; again: ${r.again}` : ''}`);
  const stuck = [...named('blank'), ...named('hang')];
  assert(stuck.length === 0, `within ${PER_FILE_MS / 1000} s, blank first page: ${named('blank').join(', ') || 'none'}; no answer: ${named('hang').join(', ') || 'none'}`);
  assert(problems.length === 0, problems.join('\n'));
  assert(results.size === names.length, 'every file tried');
});
