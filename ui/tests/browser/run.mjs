// Runs the browser tests against the built page; prints "N passed, N failed" and exits non-zero on failure.
//   node tests/browser/run.mjs [--file NAME.test.mjs] [part of a test name]

import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { distDir, launchBrowser, makeOpener, registeredTests, startServer } from './harness.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
if (!existsSync(join(distDir, 'index.html'))) {
  console.error('The built page is missing: run "npm run build" first.');
  process.exit(2);
}

const args = process.argv.slice(2);
const fileAt = args.indexOf('--file');
const onlyFile = fileAt >= 0 ? args.splice(fileAt, 2)[1] : undefined;
const only = args[0];
const files = readdirSync(here).filter((f) => f.endsWith('.test.mjs') && (!onlyFile || f === onlyFile));
if (files.length === 0) {
  console.error(`No browser test file ${onlyFile ?? ''} in ${here}`);
  process.exit(2);
}
for (const file of files.sort()) {
  await import(pathToFileURL(join(here, file)).href);
}

const { server, origin } = await startServer();
const browser = await launchBrowser();
let passed = 0;
let failed = 0;
// Tests run a few at a time; each has its own browser contexts, so they share nothing.
const queue = registeredTests().filter(({ name }) => !only || name.includes(only));
const workers = Math.max(1, Number(process.env.BROWSER_TEST_JOBS) || 3);
async function worker() {
  for (let next = queue.shift(); next; next = queue.shift()) {
    const { name, fn } = next;
    const open = makeOpener(browser, origin);
    const started = Date.now();
    try {
      await fn({ open, origin, browser });
      passed++;
      console.log(`ok    ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed++;
      console.log(`FAIL  ${name}\n      ${String(error?.stack ?? error).split('\n').slice(0, 6).join('\n      ')}`);
    } finally {
      await open.closeAll();
    }
  }
}
try {
  await Promise.all(Array.from({ length: workers }, worker));
} finally {
  await browser.close();
  server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
