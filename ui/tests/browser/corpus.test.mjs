import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { assert, test, waitStarted } from './harness.mjs';
import { corpusForSweep } from './fixtures.mjs';

// Real-world files, damaged ones among them: each opens as a tab, asks for its password, or is
// reported with the program's message; none breaks the page.
test('corpus files open or fail with the program\'s message', async ({ open }) => {
  const dir = corpusForSweep();
  if (!dir) return;
  const all = readdirSync(dir).filter((f) => f.toLowerCase().endsWith('.pdf')).sort();
  const picked = new Set(all.filter((_, i) => i % 24 === 0));
  for (const name of ['empty.pdf', 'helloworld-bad.pdf', 'GHOSTSCRIPT-698804-1-fuzzed.pdf']) if (all.includes(name)) picked.add(name);
  const files = {};
  for (const name of picked) files[`/corpus/${name}`] = readFileSync(join(dir, name));
  const page = await open({ config: { files } });
  await waitStarted(page);
  const outcomes = [];
  for (const name of picked) {
    const before = await page.$$eval('.tabs .tab', (t) => t.length);
    await page.evaluate(() => document.querySelector('.toast button')?.click());
    await page.evaluate((p) => window.__stub.emit('zarvo-pdf-open-files', [p]), `/corpus/${name}`);
    const outcome = await page.waitForFunction(
      ([n, count]) => {
        if (document.querySelectorAll('.tabs .tab').length > count) return 'tab';
        if (document.querySelector('.password-open-dialog')) return 'password';
        const toast = document.querySelector('.toast-text')?.textContent ?? '';
        if (toast === `Cannot open ${n}. The file may have moved, be damaged, or require a password.`) return 'refused';
        return false;
      },
      [name, before],
      { timeout: 30000, polling: 50 },
    ).then((h) => h.jsonValue(), () => 'hang');
    if (outcome === 'password') await page.keyboard.press('Escape');
    outcomes.push(`${name}: ${outcome}`);
  }
  const tally = (kind) => outcomes.filter((o) => o.endsWith(`: ${kind}`)).length;
  console.log(
    `      corpus: ${outcomes.length} of ${all.length} files tried: ${tally('tab')} open as tabs, ` +
      `${tally('password')} ask for a password, ${tally('refused')} are refused, ${tally('hang')} hang`,
  );
  const hung = outcomes.filter((o) => o.endsWith('hang'));
  assert(hung.length === 0, `no answer for: ${hung.join(', ')}`);
  assert(page.errors.length === 0, `page errors: ${page.errors.join(' | ')}`);
  assert(outcomes.some((o) => o.endsWith('tab')), 'some files open');
});
