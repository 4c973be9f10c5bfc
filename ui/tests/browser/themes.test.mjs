import { assertEqual, test, waitFor, waitStarted } from './harness.mjs';

const theme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
const bg = (page) => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim());

test('themes: "system" follows the desktop live; a chosen theme wins and is stored', async ({ open }) => {
  const page = await open({ colorScheme: 'dark' });
  await waitStarted(page);
  assertEqual(await theme(page), 'dark', 'system preference dark');
  assertEqual(await bg(page), '#202228', 'dark tokens');
  await page.emulateMedia({ colorScheme: 'light' });
  await waitFor(page, () => document.documentElement.getAttribute('data-theme') === 'light', undefined, 'light without reload');
  assertEqual(await bg(page), '#f5f6f7', 'light tokens');

  await page.click('.file-menu-anchor > button');
  await page.click('[data-menu-id="settings"]');
  await page.click('[data-theme-choice="dark"]');
  assertEqual(await theme(page), 'dark', 'dark chosen');
  assertEqual(await page.evaluate(() => localStorage.getItem('zarvo-theme')), '"dark"', 'stored as JSON');
  await page.emulateMedia({ colorScheme: 'light' });
  assertEqual(await theme(page), 'dark', 'a chosen theme ignores the desktop');
  await page.click('[data-theme-choice="system"]');
  assertEqual(await theme(page), 'light', 'back to the desktop scheme');
  await page.emulateMedia({ colorScheme: 'dark' });
  await waitFor(page, () => document.documentElement.getAttribute('data-theme') === 'dark', undefined, 'follows again');

  // The stored choice is read at the next start; an unknown stored value means light.
  await page.click('[data-theme-choice="light"]');
  await page.reload();
  await waitStarted(page);
  assertEqual(await theme(page), 'light', 'stored light after reload with a dark desktop');
  await page.evaluate(() => localStorage.setItem('zarvo-theme', '"sepia"'));
  await page.reload();
  await waitStarted(page);
  assertEqual(await theme(page), 'light', 'unknown value reads as light');
});

test('the print window takes its theme from its address', async ({ open }) => {
  const dark = await open({ search: '?print-preview&theme=dark', colorScheme: 'light', config: { windowLabel: 'print-preview' } });
  await waitFor(dark, () => document.documentElement.getAttribute('data-theme') === 'dark', undefined, 'dark print window');
  await dark.emulateMedia({ colorScheme: 'light' });
  assertEqual(await theme(dark), 'dark', 'stays dark');
  const system = await open({ search: '?print-preview&theme=system', colorScheme: 'dark', config: { windowLabel: 'print-preview' } });
  await waitFor(system, () => document.documentElement.getAttribute('data-theme') === 'dark', undefined, 'system dark');
  await system.emulateMedia({ colorScheme: 'light' });
  await waitFor(system, () => document.documentElement.getAttribute('data-theme') === 'light', undefined, 'follows the desktop');
  assertEqual(await system.evaluate(() => window.__stub.invokes('take_pending_pdf_paths').length), 0, 'the print window is not the workspace');
});
