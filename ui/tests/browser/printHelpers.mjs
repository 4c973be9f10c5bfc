// Helpers of the browser tests of the print window: the window's page against the shell stub, and
// the printers, capabilities and sheet layout it is answered with.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defaultAnswers } from './harness.mjs';
import { shellContext } from './viewerHelpers.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const stubSource = readFileSync(join(here, 'shellStub.js'), 'utf8').trim().replace(/;$/, '');

export const A4 = { widthMm: 210, heightMm: 297, leftMm: 5, topMm: 5, printableWidthMm: 200, printableHeightMm: 287 };
export const A4_LANDSCAPE = { widthMm: 297, heightMm: 210, leftMm: 5, topMm: 5, printableWidthMm: 287, printableHeightMm: 200 };
export const CAPS = {
  papers: [
    { id: 9, name: 'A4', widthMm: 210, heightMm: 297 },
    { id: 1, name: 'Letter', widthMm: 215.9, heightMm: 279.4 },
  ],
  trays: [{ id: 257, name: 'Main tray' }],
  color: true,
  duplex: true,
  defaultPaper: 9,
  defaultLandscape: false,
  defaultColor: true,
  defaultDuplex: 1,
  defaultTray: null,
};
export const PRINTERS = [
  { name: 'Alpha', isDefault: false, status: 'ready' },
  { name: 'Beta', isDefault: true, status: 'offline' },
];

/**
 * The print window page under the shell's content security policy, with the stub; with `clock`,
 * the page's clock is the test's (it runs on by itself, and `page.clock` moves it on at once).
 */
export async function openPrintWindow(browser, origin, { answers, lang = 'en', clock = false }) {
  const context = await shellContext(browser, { viewport: { width: 1100, height: 760 }, deviceScaleFactor: 1 });
  if (clock) await context.clock.install();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  const config = { windowLabel: 'print-preview', answers: { ...defaultAnswers(), ...answers } };
  await page.addInitScript({ content: `${stubSource}(${JSON.stringify(config)});` });
  await page.goto(`${origin}/index.html?print-preview&theme=light&lang=${lang}`);
  page.closeContext = () => context.close();
  return page;
}

