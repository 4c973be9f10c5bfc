// Helpers of the mail, ZIP and share browser tests: the Files & Mail ribbon, recorded calls and
// their bytes, and outside checks of archives and HTML (unzip, zipinfo, html5lib).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './harness.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));

/** A 1 x 1 PNG picture, as Base64. */
export const PNG_1X1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

/** Clicks a button of the Files & Mail ribbon tab by its label. */
export async function filesAndMail(page, label) {
  await page.click('[data-ribbon-tab="Files & Mail"]');
  await page.click(`.ribbon-tool[title="${label}"]`);
}

/** The recorded arguments of every call of a command. */
export async function callArgs(page, name) {
  return page.evaluate((n) => window.__stub.invokes(n).map((c) => c.args), name);
}

/** Waits until a command has been called `count` times. */
export async function waitCalls(page, name, count, message = `${count} calls of ${name}`) {
  await waitFor(page, ([n, c]) => window.__stub.invokes(n).length >= c, [name, count], message);
}

/** The bytes sent with the n-th call of a command. */
export async function sentBytes(page, name, n = 0) {
  const b64 = await page.evaluate(([c, i]) => window.__stub.sentBytes(c, i), [name, n]);
  return b64 === null ? null : Buffer.from(b64, 'base64');
}

/** Runs fn with a folder that is removed afterwards. */
export function withTempDir(fn) {
  const dir = mkdtempSync(join(tmpdir(), 'zarvo-mail-test-'));
  try {
    return fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * An archive checked by Info-ZIP: `unzip -t` must pass; answers the entry names (`zipinfo -1`), the
 * compression method of each entry (`zipinfo -v`) and a reader of one entry's bytes.
 */
export function checkedZip(bytes) {
  return withTempDir((dir) => {
    const file = join(dir, 'archive.zip');
    writeFileSync(file, bytes);
    const test = execFileSync('unzip', ['-t', file], { encoding: 'utf8' });
    if (!/No errors detected/.test(test)) throw new Error(`unzip -t: ${test}`);
    const names = execFileSync('zipinfo', ['-1', file], { encoding: 'utf8' }).split('\n').filter((l) => l !== '');
    const verbose = execFileSync('zipinfo', ['-v', file], { encoding: 'utf8' });
    const methods = [...verbose.matchAll(/compression method:\s+(.+)/g)].map((m) => m[1].trim());
    const contents = Object.fromEntries(names.map((name) => [name, execFileSync('unzip', ['-p', file, name.replace(/([[\]*?])/g, '[$1]')], { maxBuffer: 200e6 })]));
    return { names, methods, contents };
  });
}

/**
 * Checks HTML texts with html5lib, a parser independent of the browser: answers, per text, the
 * elements, attributes and comments that the sanitised e-mail HTML may not hold.
 */
export function foreignHtml(texts) {
  const out = execFileSync('/usr/bin/python3', [join(here, 'checkEmailHtml.py')], { input: JSON.stringify(texts), encoding: 'utf8' });
  return JSON.parse(out);
}
