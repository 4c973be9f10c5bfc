// The browser test harness: a static server for the built page, Debian's chromium driven by
// playwright-core, and a stub of the desktop shell injected before the page loads.

import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = fileURLToPath(new URL('.', import.meta.url));
export const distDir = resolve(here, '../../dist');
const stubSource = readFileSync(join(here, 'shellStub.js'), 'utf8').trim().replace(/;$/, '');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.map': 'application/json',
};

/** Serves ui/dist on 127.0.0.1 at a port the system picks, so that test runs never share one. */
export async function startServer() {
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, 'http://127.0.0.1');
      let rel = decodeURIComponent(url.pathname);
      if (rel.endsWith('/')) rel += 'index.html';
      const file = normalize(join(distDir, rel));
      if (!file.startsWith(distDir + sep)) throw new Error('outside');
      const info = await stat(file);
      if (!info.isFile()) throw new Error('not a file');
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(await readFile(file));
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', done);
  });
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// How long a wait for the page may last before it fails: generous, for a machine busy with other
// work; a passing wait ends as soon as its event happens.
export const WAIT_MS = 60_000;

const registered = [];
/** Registers a browser test: fn receives { browser, origin, open }. */
export function test(name, fn) {
  registered.push({ name, fn });
}
export function registeredTests() {
  return registered;
}

export const b64 = (bytes) => Buffer.from(bytes).toString('base64');

/**
 * Opens the page in a fresh context with the shell stub. Options: config of the stub (files as
 * { path: Uint8Array }), search (address query), colorScheme, shell (false: no stub), clock (true:
 * the page's clock is the test's; it runs on by itself, and `page.clock` moves it on at once).
 */
export function makeOpener(browser, origin) {
  const contexts = [];
  async function open({ config = {}, search = '', colorScheme = 'light', shell = true, viewport = { width: 1320, height: 840 }, locale, clock = false } = {}) {
    const context = await browser.newContext({ viewport, colorScheme, ...(locale ? { locale } : {}) });
    context.setDefaultTimeout(WAIT_MS);
    contexts.push(context);
    if (clock) await context.clock.install();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    if (shell) {
      const files = {};
      for (const [p, bytes] of Object.entries(config.files ?? {})) files[p] = typeof bytes === 'string' ? bytes : b64(bytes);
      const full = { answers: defaultAnswers(), ...config, files };
      full.answers = { ...defaultAnswers(), ...(config.answers ?? {}) };
      await page.addInitScript({ content: `${stubSource}(${JSON.stringify(full)});` });
    }
    await page.goto(`${origin}/index.html${search}`);
    page.errors = errors;
    return page;
  }
  open.closeAll = async () => {
    for (const c of contexts.splice(0)) await c.close().catch(() => {});
  };
  return open;
}

export function defaultAnswers() {
  return {
    take_pending_pdf_paths: { value: [] },
    has_pending_app_update: { value: false },
    list_system_fonts: { value: ['Noto Sans', 'Arial', 'DejaVu Sans'] },
    quit_zarvo_pdf: { value: null },
    pick_pdf_paths: { value: [] },
    save_pdf_path: { value: null },
    office_component_status: { value: { ready: true, version: '26.8.1' } },
    pdf_default_status: { value: { isDefault: true } },
    output_folder: { value: { path: '/home/user/Downloads', customized: false } },
  };
}

// ---- assertions ---------------------------------------------------------------------------------

export class AssertionError extends Error {}

export function assert(condition, message) {
  if (!condition) throw new AssertionError(message);
}

export function assertEqual(actual, expected, message) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new AssertionError(`${message}: expected ${e}, got ${a}`);
}

/** Waits until fn() (run in the page) answers a truthy value; fails with the message after WAIT_MS. */
export async function waitFor(page, fn, arg, message) {
  try {
    return await page.waitForFunction(fn, arg, { timeout: WAIT_MS, polling: 25 });
  } catch {
    throw new AssertionError(`timed out: ${message}`);
  }
}

/**
 * Waits until the page has run everything it had queued when asked: the next frame, then the page's
 * next idle moment, which comes only once no task of the page waits to run (the renders a settled
 * answer caused, their effects and the drawing they asked for included). Not for a page whose clock
 * the test holds.
 */
export async function pageIdle(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestIdleCallback(() => resolve()))));
}

export const calls = (page, name) => page.evaluate((n) => window.__stub.invokes(n), name);
export const tabNames = (page) => page.$$eval('.tabs .tab .tab-name', (els) => els.map((e) => e.textContent.replace('●', '').trim()));
export const activeTabName = (page) => page.$eval('.tabs .tab.active .tab-name', (e) => e.textContent.replace('●', '').trim()).catch(() => '');
export const toastText = (page) => page.$eval('.toast .toast-text', (e) => e.textContent).catch(() => '');
/** Presses the mouse on the middle of the element, replaces that element with a copy while the
 * button is held (as a drawing done again does), and lets go. */
export async function pressWhileReplaced(page, selector) {
  const at = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.$eval(selector, (e) => e.replaceWith(e.cloneNode()));
  await page.mouse.up();
}

export async function waitForTabs(page, count) {
  await waitFor(page, (n) => document.querySelectorAll('.tabs .tab').length === n, count, `${count} tabs`);
}
/**
 * The active document's page count as its controls show it, once its pages are decided (until then
 * the count is empty).
 */
export async function decidedPageCount(page) {
  await waitFor(page, () => !!document.querySelector('.workspace .doc-controls .page-count')?.textContent, undefined, 'the page count');
  return page.textContent('.workspace .doc-controls .page-count');
}
export async function waitStarted(page) {
  await waitFor(page, () => document.querySelector('.app[data-started=true]'), undefined, 'start-up to finish');
}
