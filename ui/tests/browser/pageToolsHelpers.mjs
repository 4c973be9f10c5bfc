// Helpers of the page tools' browser tests: the tools screen opened through the shell stub with a
// document, the bytes the tools saved, and what qpdf, pdftotext and pdfimages make of them.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor, waitForTabs } from './harness.mjs';
import { openPaths, openViewer } from './viewerHelpers.mjs';

function withTemp(fn) {
  const dir = mkdtempSync(join(tmpdir(), 'zarvo-page-tools-test-'));
  try {
    return fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function run(command, args) {
  const r = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  if (r.error) throw r.error;
  return r;
}

/** Runs a tool on the bytes written to a file; answers its status and output. */
export function onFile(bytes, fn) {
  return withTemp((dir) => {
    const file = join(dir, 'input.pdf');
    writeFileSync(file, bytes);
    return fn(file);
  });
}

/** The text of each page by pdftotext (with a password when given). */
export function pageTexts(bytes, password) {
  return onFile(bytes, (file) => {
    const r = run('pdftotext', ['-layout', ...(password ? ['-upw', password] : []), file, '-']);
    if (r.status !== 0) throw new Error(`pdftotext failed: ${r.stderr}`);
    const pages = r.stdout.split('\f');
    if (pages[pages.length - 1].trim() === '') pages.pop();
    return pages.map((p) => p.replace(/\s+/g, ' ').trim());
  });
}

/** qpdf's view of the pages: each page's /Rotate (0 when absent), and the Info dictionary. */
export function qpdfPages(bytes, password) {
  return onFile(bytes, (file) => {
    const r = run('qpdf', ['--json', '--json-key=pages', '--json-key=qpdf', ...(password ? [`--password=${password}`] : []), file]);
    if (r.status !== 0 && r.status !== 3) throw new Error(`qpdf --json failed: ${r.stderr}`);
    const json = JSON.parse(r.stdout);
    const objects = json.qpdf[1];
    const value = (ref) => objects[`obj:${ref}`]?.value;
    const trailer = objects.trailer?.value ?? {};
    const info = trailer['/Info'] ? value(trailer['/Info']) ?? {} : {};
    const text = (v) => (typeof v === 'string' ? v.replace(/^u:/, '') : v);
    return {
      rotations: json.pages.map((p) => value(p.object)?.['/Rotate'] ?? 0),
      producer: text(info['/Producer']),
      creator: text(info['/Creator']),
    };
  });
}

/** qpdf --check; status 0 for a sound file. */
export function qpdfCheck(bytes) {
  return onFile(bytes, (file) => {
    const r = run('qpdf', ['--check', file]);
    return { status: r.status, output: `${r.stdout}${r.stderr}` };
  });
}

/** qpdf --requires-password: 0 when the file needs a password, 2 when it does not. */
export function requiresPassword(bytes) {
  return onFile(bytes, (file) => run('qpdf', ['--requires-password', file]).status);
}

/** pdfimages -list: each image's width, height, colour space and encoding. */
export function imageList(bytes) {
  return onFile(bytes, (file) => {
    const r = run('pdfimages', ['-list', file]);
    if (r.status !== 0) throw new Error(`pdfimages failed: ${r.stderr}`);
    return r.stdout
      .split('\n')
      .slice(2)
      .filter((line) => line.trim() !== '')
      .map((line) => {
        const f = line.trim().split(/\s+/);
        return { page: Number(f[0]), type: f[2], width: Number(f[3]), height: Number(f[4]), color: f[5], enc: f[8] };
      });
  });
}

/**
 * Opens the page with files, opens `document` (a path among them) as a tab, and opens the tool
 * through the ribbon's tool strip (or without a document through the Home tool strip).
 */
export async function openTool(browser, origin, { files = {}, answers = {}, document, tool, viewport, password } = {}) {
  const page = await openViewer(browser, origin, { config: { files, answers }, viewport });
  if (document) {
    await openPaths(page, [document]);
    if (password !== undefined) {
      await page.waitForSelector('input[name=open-password]');
      await page.fill('input[name=open-password]', password);
      await page.press('input[name=open-password]', 'Enter');
    }
    await waitForTabs(page, 1);
    if (tool === 'reorder') {
      // The ribbon's strip keeps Reorder under "More": the Pages ribbon tab has its button.
      await page.click('[data-ribbon-tab="Pages"]');
      await page.click('.zarvo-ribbon .ribbon-tool[title="Reorder"]');
    } else {
      await page.click(`.zarvo-ribbon .fixed-tools .zarvo-tool-card[data-tool-id="${tool}"]`);
    }
  } else {
    await page.click(`.home-tools .zarvo-tool-card[data-tool-id="${tool}"]`);
  }
  // The screen is loaded on first use: wait for its header, so that keys reach a mounted screen.
  await page.waitForSelector(`.merge-workspace:not([hidden]) [data-tool-screen="${tool}"]:not([hidden]) .merge-header`);
  return page;
}

/** The shown tool screen's selector prefix. */
export const shown = '.merge-workspace:not([hidden]) .tool-screen:not([hidden])';

/** The bytes sent with the n-th call of a command (its "bytes" argument). */
export async function sentBytes(page, command, n = 0) {
  await waitFor(page, ([c, i]) => window.__stub.invokes(c).length > i, [command, n], `${command} call ${n + 1}`);
  const b64 = await page.evaluate(([c, i]) => window.__stub.sentBytes(c, i), [command, n]);
  return Buffer.from(b64, 'base64');
}

/** The files ({name, bytes}) sent with the n-th call of a command that takes "files". */
export async function sentFiles(page, command, n = 0) {
  await waitFor(page, ([c, i]) => window.__stub.invokes(c).length > i, [command, n], `${command} call ${n + 1}`);
  const files = await page.evaluate(([c, i]) => window.__stub.sentFiles(c, i), [command, n]);
  return files.map((f) => ({ name: f.name, bytes: Buffer.from(f.bytes, 'base64') }));
}

/** The arguments (bytes recorded by length) of the n-th call of a command. */
export async function callArgs(page, command, n = 0) {
  await waitFor(page, ([c, i]) => window.__stub.invokes(c).length > i, [command, n], `${command} call ${n + 1}`);
  return page.evaluate(([c, i]) => window.__stub.invokes(c)[i].args, [command, n]);
}

/** Waits until the tools host is idle again. */
export async function waitIdle(page) {
  await waitFor(page, () => !document.querySelector('.merge-workspace[data-busy]'), undefined, 'the tool to finish');
}
