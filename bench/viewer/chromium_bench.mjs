// The viewer benchmark in Chromium: Debian's chromium driven by playwright-core against the built page
// (ui/dist) with the browser tests' shell stub, the documents given to the stub as files and opened
// with the "zarvo-pdf-open-files" event, as the viewer's browser tests do. For each document and
// round it measures, each in a fresh browser:
//   viewer     open to page 1's canvas, the longest main-thread gap meanwhile, peak memory of the
//              browser's processes, the page's live JS heap with its array buffers, and which pages
//              are drawn once the view settles;
//   reference  bare pdf.js (reference.js) reading, opening and rendering page 1 at the viewer's size;
//   empty      the viewer with the same stub files but no document open (the memory yardstick:
//              the stub's copy of the file weighs on both sides alike).
// Usage: node bench/viewer/chromium_bench.mjs FIXTURE-FOLDER RESULTS.json [ROUNDS]
//   (run.sh makes the folder with fixtures.mjs and reference_bundle.mjs)

import { readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { launchBrowser, startServer } from '../../ui/tests/browser/harness.mjs';
import { openPaths, openViewer } from '../../ui/tests/browser/viewerHelpers.mjs';
import { sampleTreeMemory } from './proc_memory.mjs';

const [folder, resultsFile, roundsArg] = process.argv.slice(2);
if (!folder || !resultsFile) {
  console.error('usage: node chromium_bench.mjs FIXTURE-FOLDER RESULTS.json [ROUNDS]');
  process.exit(2);
}
const ROUNDS = Number(roundsArg) || 3;
const FILES = ['text-1000.pdf', 'scanned-40mb.pdf', 'small-200.pdf'];
const FIRST_PAGE_TIMEOUT_MS = 180000;
// The stub carries the document as base64 in the page's start script: with the 40 MB scan the page
// alone can take well over playwright's usual 30 s to load on a busy machine.
const PAGE_LOAD_TIMEOUT_MS = 300000;
const SETTLE_MS = 1500;
const probe = readFileSync(new URL('./probe.js', import.meta.url), 'utf8');
const reference = readFileSync(join(folder, 'reference.js'), 'utf8');

/** The page's live JS heap and array buffers after a full collection, in bytes. */
async function jsHeap(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize, backingStorageSize = 0 } = await cdp.send('Runtime.getHeapUsage');
  await cdp.detach();
  return usedSize + backingStorageSize;
}

/**
 * Runs fn(page) in a fresh browser on the viewer with the document in the stub; adds the memory. A
 * run that fails answers { error } so that the other runs and the summary still come out.
 */
async function measure(origin, path, bytes, fn) {
  const browser = await launchBrowser();
  const memory = sampleTreeMemory();
  try {
    const page = await openViewer(browser, origin, { config: { files: { [path]: bytes } }, loadTimeoutMs: PAGE_LOAD_TIMEOUT_MS });
    await page.evaluate(probe);
    const result = await fn(page);
    result.heapBytes = await jsHeap(page);
    return { ...result, ...memory.stop() };
  } catch (e) {
    return { error: String(e?.message ?? e).split('\n')[0], ...memory.stop() };
  } finally {
    memory.stop();
    await browser.close();
  }
}

async function viewerRun(page, path) {
  await page.evaluate(() => window.__viewerBench.begin());
  const first = page.evaluate((t) => window.__viewerBench.firstPage(t), FIRST_PAGE_TIMEOUT_MS);
  await openPaths(page, [path]);
  const result = await first;
  await page.waitForTimeout(SETTLE_MS);
  return { ...result, drawn: await page.evaluate(() => window.__viewerBench.drawn()) };
}

async function referenceRun(page, path, size) {
  await page.evaluate(reference);
  return page.evaluate(
    async ({ path, width, height }) => {
      window.__viewerBench.begin();
      try {
        const r = await window.__viewerBenchReference(path, width, height);
        return { ...window.__viewerBench.end(), ...r };
      } catch (e) {
        return { error: String(e), ...window.__viewerBench.end() };
      }
    },
    { path, ...size },
  );
}

const { server, origin } = await startServer();
const runs = [];
try {
  for (const name of FILES) {
    const bytes = readFileSync(join(folder, name));
    const path = `/bench/${basename(name)}`;
    for (let round = 1; round <= ROUNDS; round++) {
      const viewer = await measure(origin, path, bytes, (page) => viewerRun(page, path));
      runs.push({ engine: 'chromium', file: name, kind: 'viewer', round, ...viewer });
      const size = viewer.error ? { width: 1000, height: 1414 } : { width: viewer.width, height: viewer.height };
      const ref = await measure(origin, path, bytes, (page) => referenceRun(page, path, size));
      runs.push({ engine: 'chromium', file: name, kind: 'reference', round, ...ref });
      const empty = await measure(origin, path, bytes, (page) => page.waitForTimeout(SETTLE_MS).then(() => ({})));
      runs.push({ engine: 'chromium', file: name, kind: 'empty', round, ...empty });
      console.error(`chromium ${name} round ${round}: page 1 after ${viewer.ms?.toFixed(0)} ms, bare pdf.js ${ref.ms?.toFixed(0)} ms${viewer.error ? ` (${viewer.error})` : ''}`);
    }
  }
} finally {
  server.close();
  writeFileSync(resultsFile, JSON.stringify(runs, null, 1));
}
