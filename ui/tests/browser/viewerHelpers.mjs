// Helpers of the viewer's browser tests: pages opened under the desktop shell's content security
// policy, documents opened through the stub, and pixel checks of page canvases.

import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WAIT_MS, b64, defaultAnswers, waitFor, waitStarted } from './harness.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const stubSource = readFileSync(join(here, 'shellStub.js'), 'utf8').trim().replace(/;$/, '');

/** The policy the desktop shell serves the page with, read from the shell's source so both agree. */
export function shellContentSecurityPolicy() {
  const source = readFileSync(resolve(here, '../../../src/window_shell/shell.cpp'), 'utf8');
  const m = /kContentSecurityPolicy\s*=\s*((?:\s*"[^"]*")+)\s*;/.exec(source);
  if (!m) throw new Error('content security policy not found in shell.cpp');
  return Array.from(m[1].matchAll(/"([^"]*)"/g), (x) => x[1]).join('');
}

/** A browser context whose page is served with the shell's content security policy. */
export async function shellContext(browser, options) {
  const context = await browser.newContext(options);
  const csp = shellContentSecurityPolicy();
  await context.route(/\/index\.html/, async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': csp } });
  });
  return context;
}

/**
 * Opens the page with the shell stub under the shell's content security policy. Options as the
 * harness's open (config with files as { path: Uint8Array }), plus viewport, and timeLimits
 * ({ loadMs, renderMs, parseMs }) that shorten the viewer's time limits for the test, and
 * loadTimeoutMs, how long the page may take to load and start (WAIT_MS unless told; the benchmark gives
 * the stub tens of megabytes of files).
 */
export async function openViewer(browser, origin, { config = {}, search = '', viewport = { width: 1320, height: 840 }, deviceScaleFactor = 1, timeLimits, loadTimeoutMs } = {}) {
  const context = await shellContext(browser, { viewport, deviceScaleFactor });
  context.setDefaultTimeout(WAIT_MS);
  const page = await context.newPage();
  page.errors = [];
  page.cspViolations = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.on('console', (m) => {
    if (/Content Security Policy|Refused to/i.test(m.text())) page.cspViolations.push(m.text());
  });
  const files = {};
  for (const [p, bytes] of Object.entries(config.files ?? {})) files[p] = b64(bytes);
  const full = { ...config, files, answers: { ...defaultAnswers(), ...(config.answers ?? {}) } };
  if (timeLimits) await page.addInitScript({ content: `window.__zarvoTimeLimits = ${JSON.stringify(timeLimits)};` });
  await page.addInitScript({ content: `${stubSource}(${JSON.stringify(full)});` });
  await page.goto(`${origin}/index.html${search}`, loadTimeoutMs ? { timeout: loadTimeoutMs } : undefined);
  page.closeContext = () => context.close();
  if (loadTimeoutMs) await page.waitForFunction(() => document.querySelector('.app[data-started=true]'), undefined, { timeout: loadTimeoutMs, polling: 25 });
  else await waitStarted(page);
  return page;
}

/** Resolves once the page has run the frames it asked for so far and the given number after them. */
export async function afterFrames(page, frames = 3) {
  await page.evaluate((n) => new Promise((done) => {
    const next = (left) => (left === 0 ? done() : requestAnimationFrame(() => next(left - 1)));
    next(n);
  }), frames);
}

/** Opens paths through the shell's "zarvo-pdf-open-files" event. */
export async function openPaths(page, paths) {
  await page.evaluate((p) => window.__stub.emit('zarvo-pdf-open-files', p), paths);
}

/**
 * Records, from now on, every page count the document controls show (the count waits, empty, while
 * a document's pages are being decided); `shownPageCounts` answers them in order, repeats left out.
 */
export async function watchPageCounts(page) {
  await page.evaluate(() => {
    window.__pageCounts = [];
    const seen = () => {
      const text = document.querySelector('.doc-controls .page-count')?.textContent ?? '';
      const counts = window.__pageCounts;
      if (text && counts[counts.length - 1] !== text) counts.push(text);
    };
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

export const shownPageCounts = (page) => page.evaluate(() => window.__pageCounts);

/** Waits until the page canvas of a page number shows a drawing. */
export async function waitForPageCanvas(page, n, timeout = WAIT_MS) {
  await page.waitForFunction((p) => document.querySelector(`.pages-stack .page-stage[data-page="${p}"] canvas.pdf-canvas`), n, { timeout, polling: 50 });
}

/** Share of sampled pixels of a canvas that are not white, and their count. */
export async function inkShare(page, selector) {
  return page.$eval(selector, (canvas) => {
    const ctx = canvas.getContext('2d');
    const { width, height } = canvas;
    const data = ctx.getImageData(0, 0, width, height).data;
    let ink = 0;
    let samples = 0;
    const step = Math.max(1, Math.floor(Math.sqrt((width * height) / 40000)));
    for (let y = 0; y < height; y += step) {
      for (let x = 0; x < width; x += step) {
        const i = (y * width + x) * 4;
        samples++;
        if (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200) ink++;
      }
    }
    return { share: ink / samples, ink, samples, width, height };
  });
}

export { waitFor };
