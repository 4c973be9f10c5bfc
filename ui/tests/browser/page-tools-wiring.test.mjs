// Every place that lists Merge, Split, Reorder or Compress PDF opens its screen: the Home tool
// strip, the ribbon's tool strip, the Pages ribbon and the page-tool settings; none shows the
// placeholder of tools still to come.

import { assertEqual, test, waitFor, waitForTabs } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { openViewer, openPaths } from './viewerHelpers.mjs';
import { waitIdle } from './pageToolsHelpers.mjs';

const TOOLS = [
  // id, label, listed on the Pages ribbon
  ['merge', 'Merge', true],
  ['split', 'Split', true],
  ['reorder', 'Reorder', true],
  ['compress', 'Compress PDF', false],
];

const screenOf = (id) => `.merge-workspace:not([hidden]) [data-tool-screen="${id}"]:not([hidden])`;

/** Waits for the tool's own screen (its header loaded). */
async function expectScreen(page, id, where) {
  await page.waitForSelector(`${screenOf(id)} .merge-header`, { timeout: 15000 }).catch(() => {
    throw new Error(`${where}: the ${id} screen did not open`);
  });
}

/** Leaves the tools screen once it is idle. */
async function leave(page) {
  await waitIdle(page);
  const back = await page.$('.merge-workspace:not([hidden]) .tool-screen:not([hidden]) .tool-back-button');
  if (back) await back.click();
  else await page.keyboard.press('Control+w');
  await waitFor(page, () => !document.querySelector('.merge-workspace:not([hidden])'), undefined, 'the tools screen closed');
}

/** Clicks a tool of a tool strip, from its "More" pop-up when the strip does not show it. */
async function clickStripTool(page, root, id) {
  const card = await page.$(`${root} .zarvo-tool-list > .zarvo-tool-card[data-tool-id="${id}"]`);
  if (card) {
    await card.click();
    return;
  }
  await page.click(`${root} .overflow-card`);
  await page.click(`${root} .more-popover .zarvo-tool-card[data-tool-id="${id}"]`);
}

test('wiring: the Home strip, the ribbon strip, the Pages ribbon and the page-tool settings open Merge, Split, Reorder and Compress PDF', async ({ browser, origin }) => {
  const page = await openViewer(browser, origin, { config: { files: { '/d/doc.pdf': await makePdf(3, 'Doc') } } });

  // Without a document: the Home page's strip.
  for (const [id] of TOOLS) {
    await clickStripTool(page, '.home-tools', id);
    await expectScreen(page, id, 'Home strip');
    await leave(page);
  }

  await openPaths(page, ['/d/doc.pdf']);
  await waitForTabs(page, 1);
  for (const [id, label, onPagesRibbon] of TOOLS) {
    await clickStripTool(page, '.zarvo-ribbon .ribbon-tools', id);
    await expectScreen(page, id, 'ribbon strip');
    await leave(page);

    // Leaving a tool opened from anywhere keeps the Pages tab on that tool's settings.
    await page.click('[data-ribbon-tab="Pages"]');
    await page.click(`.zarvo-ribbon [role="group"][aria-label="Page tool settings"] .ribbon-tool[title="${label}"]`);
    await expectScreen(page, id, 'page-tool settings');
    await leave(page);

    const ribbonButton = `.zarvo-ribbon .context-ribbon [role="group"][aria-label="Pages & Documents"] .ribbon-tool[title="${label}"]`;
    if (onPagesRibbon) {
      await page.click('[data-ribbon-tab="Pages"]');
      await page.click(ribbonButton);
      await expectScreen(page, id, 'Pages ribbon');
      await leave(page);
    } else {
      assertEqual(await page.$(ribbonButton), null, `${label} is not a button of the Pages ribbon`);
    }
  }
  assertEqual(page.errors, [], 'no page errors');
});
