import { assert, assertEqual, decidedPageCount, test, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makeEncryptedPdf, makePdf } from './fixtures.mjs';
import { untranslatedTexts } from './translationSweep.mjs';
import { PDFDocument as SecurePDFDocument } from '@cantoo/pdf-lib';

// Words that stay as they are in every language: product and platform names, key names, units.
const KEPT = ['Zarvo', 'PDFs', 'PDF', 'Windows', 'ZIP', 'Ctrl', 'Shift', 'Enter', 'Esc', 'Lab', 'English', 'KB', 'pt', 'DPI'];

// Paths and names of the files the tests open: the user's texts.
const USER_TEXTS = ['/docs/Saved copy.pdf', '/docs/Page 3 draft.pdf', '/docs/Save.pdf', '/docs/missing.pdf', '/old/Pinned Close.pdf', '/old/Open.pdf', 'Saved copy.pdf', 'Page 3 draft.pdf', 'Pinned Close.pdf', 'missing.pdf', 'Save.pdf', 'Open.pdf'];

// Texts the print window shows in English in its Chinese form (it has no Chinese text for them).
const PRINT_ENGLISH_IN_CHINESE = [
  'No printers found. Add a printer in the system settings and refresh.',
  'Enter valid pages within this document.',
  'One page per sheet',
  'copies per sheet',
  'pages per sheet',
  'Loading document…',
  'Loading printers…',
  'Refresh printers',
  'Select printer',
  'Preparing preview…',
  'e.g. 1-3, 5, 8',
  'Out of paper',
  'Printer error',
  'Landscape',
  'Portrait',
  'Offline',
  'Ready',
  'pages',
  'sets',
];

async function sweep(page, screen, seen, alsoKept = []) {
  const found = await page.evaluate(untranslatedTexts, { kept: KEPT, userTexts: [...USER_TEXTS, ...alsoKept] });
  if (found.length) seen.push(`${screen}: ${[...new Set(found)].join(' | ')}`);
}

for (const lang of ['th', 'zh']) {
  test(`${lang}: every screen built so far shows no untranslated English; the user's texts stay as they are`, async ({ open }) => {
    const [three, secret] = await Promise.all([makePdf(3, 'Doc'), makeEncryptedPdf('opensesame')]);
    const page = await open({
      search: `?lang=${lang}`,
      config: {
        files: { '/docs/Page 3 draft.pdf': three, '/docs/Save.pdf': three, '/docs/secret.pdf': secret },
        storage: { 'zarvo-files-v3': JSON.stringify({ pinned: [{ path: '/old/Pinned Close.pdf', name: 'Pinned Close.pdf' }], recent: [{ path: '/old/Open.pdf', name: 'Open.pdf' }] }) },
        answers: { save_pdf_as: { value: '/docs/Saved copy.pdf' } },
      },
    });
    const bad = [];
    await waitStarted(page);
    assertEqual(await page.evaluate(() => document.documentElement.lang), lang === 'zh' ? 'zh-CN' : 'th', 'document language');
    await sweep(page, 'Home', bad);
    assert((await page.textContent('.home')).includes('Pinned Close.pdf'), 'file names on Home untouched');

    await page.evaluate(() => window.__stub.emit('zarvo-pdf-open-files', ['/docs/Page 3 draft.pdf', '/docs/Save.pdf', '/docs/missing.pdf']));
    await waitForTabs(page, 2);
    await waitFor(page, () => document.querySelector('.toast'), undefined, 'failure toast');
    await sweep(page, 'workspace with a failure toast', bad);
    await page.click('.toast button');
    assertEqual(
      await page.$$eval('.tabs .tab-name', (els) => els.map((e) => e.textContent)),
      ['Page 3 draft.pdf', 'Save.pdf'],
      'tab names untouched',
    );
    for (const tab of ['Home', 'View', 'Pages', 'Sign', 'Files & Mail', 'About']) {
      await page.click(`[data-ribbon-tab="${tab}"]`);
      await sweep(page, `ribbon ${tab}`, bad);
    }
    await page.click('[data-ribbon-tab="Pages"]');
    await page.click('.ribbon-tool >> nth=2');
    await sweep(page, 'ribbon Pages, extract', bad);
    await page.click('.file-menu-anchor > button');
    await sweep(page, 'File menu', bad);
    await page.click('[data-menu-id="properties"]');
    await page.waitForSelector('.document-properties-dialog');
    await sweep(page, 'Document Properties', bad);
    await page.keyboard.press('Escape');
    await page.click('.tabs .tab:nth-child(2) .tab-name', { button: 'right' });
    await sweep(page, 'tab menu', bad);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+g');
    await page.waitForSelector('.go-to-page-dialog');
    await sweep(page, 'Go to Page', bad);
    await page.fill('.go-to-page-dialog input', '7');
    await page.keyboard.press('Enter');
    await sweep(page, 'Go to Page refused', bad);
    await page.keyboard.press('Escape');
    await page.click('.file-menu-anchor > button');
    await page.click('[data-menu-id="settings"]');
    await sweep(page, 'Settings, preferences', bad);
    await page.click('.settings-body nav button >> nth=1');
    await page.waitForSelector('.output-folder-settings .output-folder-path');
    await sweep(page, 'Settings, options', bad);
    await page.click('.settings-body nav button >> nth=2');
    await sweep(page, 'Settings, system', bad);
    await page.click('.settings-body nav button:last-child');
    await page.waitForSelector('.maintenance-panel');
    await sweep(page, 'Settings, maintenance', bad);
    await page.click('.settings-dialog footer button');
    await page.evaluate(() => window.__stub.requestClose());
    await page.waitForSelector('.close-all-dialog');
    await sweep(page, 'Close all', bad);
    await page.keyboard.press('Escape');
    await page.click('[data-ribbon-tab="Pages"]');
    await page.click('.ribbon-tool >> nth=4');
    await page.click('.ribbon-tool >> nth=5');
    await waitFor(page, () => document.querySelector('.tab.active .tab-modified'), undefined, 'modified');
    await sweep(page, 'after a page deletion', bad);
    await page.keyboard.press('Control+w');
    await page.waitForSelector('.save-changes-dialog');
    await sweep(page, 'Save changes?', bad);
    assert((await page.textContent('.save-changes-dialog .dialog-file-name')) === 'Save.pdf', 'name in the question untouched');
    await page.click('.save-changes-dialog button.primary');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent.includes('/docs/Save.pdf'), undefined, 'saved toast');
    await sweep(page, 'Saved toast', bad);
    assert((await page.textContent('.toast-text')).endsWith('/docs/Save.pdf'), 'the saved path stays as it is');
    await page.keyboard.press('Control+Shift+S');
    await waitFor(page, () => document.querySelector('.toast-text')?.textContent.includes('Saved copy.pdf'), undefined, 'saved-as toast');
    await sweep(page, 'Saved as toast', bad);
    await page.click('[data-ribbon-tab="Pages"]');
    await page.click('.ribbon-tool >> nth=0');
    await page.waitForSelector('.merge-workspace:not([hidden])');
    await sweep(page, 'tool host', bad);
    await page.click('.tool-screen:not([hidden]) .tool-back-button');
    await page.evaluate(() => window.__stub.fileDrop('enter'));
    await page.waitForSelector('.pdf-window-drop');
    await sweep(page, 'drop overlay', bad);
    await page.evaluate(() => window.__stub.fileDrop('leave'));
    await page.evaluate(() => window.__stub.emit('zarvo-pdf-open-files', ['/docs/secret.pdf']));
    await page.waitForSelector('.password-open-dialog');
    await sweep(page, 'password prompt', bad);
    await page.fill('.password-open-dialog input[name=open-password]', 'wrong');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.password-open-dialog [role=alert]');
    await sweep(page, 'password prompt, wrong password', bad);
    await page.keyboard.press('Escape');
    await page.click('.home-tab');
    await sweep(page, 'Home with files', bad);
    const print = await open({ search: `?print-preview&theme=light&lang=${lang}`, config: { windowLabel: 'print-preview' } });
    await print.waitForSelector('.native-print');
    await sweep(print, 'print window', bad, lang === 'zh' ? PRINT_ENGLISH_IN_CHINESE : []);
    assert(bad.length === 0, `untranslated texts:\n      ${bad.join('\n      ')}`);
  });
}

test('choosing a language in Settings switches the page at once and stores the choice', async ({ open }) => {
  const page = await open();
  await waitStarted(page);
  await page.click('.file-menu-anchor > button');
  await page.click('[data-menu-id="settings"]');
  await page.click('.settings-body nav button >> nth=2');
  await page.selectOption('#zarvo-language', 'zh');
  assertEqual(await page.evaluate(() => document.documentElement.lang), 'zh-CN', 'language attribute');
  assertEqual(await page.evaluate(() => localStorage.getItem('zarvo-language')), '"zh"', 'stored');
  assertEqual(await page.textContent('.settings-dialog footer button'), '完成', 'shown in Chinese');
  await page.reload();
  await waitStarted(page);
  assertEqual(await page.textContent('[data-ribbon-tab="Home"]'), '主页', 'kept after a reload');
  await page.goto(page.url().split('?')[0] + '?lang=th');
  await waitStarted(page);
  assertEqual(await page.textContent('[data-ribbon-tab="Home"]'), 'หน้าแรก', 'the address wins over the stored choice');
});

test('a document with an open password asks for it, retries a wrong one and opens with the right one', async ({ open }) => {
  const secret = await makeEncryptedPdf('opensesame', 4);
  const page = await open({ config: { files: { '/docs/secret.pdf': secret } } });
  await waitStarted(page);
  await page.evaluate(() => window.__stub.emit('zarvo-pdf-open-files', ['/docs/secret.pdf']));
  await page.waitForSelector('.password-open-dialog');
  // Window shortcuts do nothing while the prompt is open.
  await page.keyboard.press('Control+o');
  assertEqual(await page.evaluate(() => window.__stub.invokes('pick_pdf_paths').length), 0, 'no open dialog under the prompt');
  await page.fill('input[name=open-password]', 'nope');
  await page.click('.password-open-dialog button.primary');
  await page.waitForSelector('.password-open-dialog [role=alert]');
  assertEqual(await page.textContent('.password-open-dialog [role=alert]'), 'Incorrect password. Try again.', 'retry text');
  assertEqual(await page.inputValue('input[name=open-password]'), '', 'field emptied');
  await page.fill('input[name=open-password]', 'opensesame');
  await page.keyboard.press('Enter');
  await waitForTabs(page, 1);
  assertEqual(await decidedPageCount(page), '/ 4', 'decrypted document shown');
  // Saving re-encrypts: the bytes written are not the plain ones.
  await page.click('[data-ribbon-tab="Pages"]');
  await page.click('.ribbon-tool[title="Delete Pages"]');
  await page.click('.ribbon-tool[title="Delete Current Page"]');
  await waitFor(page, () => document.querySelector('.tab-modified'), undefined, 'modified');
  await page.keyboard.press('Control+s');
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Saved: /docs/secret.pdf', undefined, 'saved');
  const written = Buffer.from(await page.evaluate(() => window.__stub.sentBytes('save_pdf_path')), 'base64');
  assert(written.includes('/Encrypt'), 'the saved file is encrypted again');
  const reopened = await SecurePDFDocument.load(written, { password: 'opensesame' });
  assertEqual(reopened.getPageCount(), 3, 'the saved file opens with the same password');
  const closeRequested = await page.evaluate(() => window.__stub.requestClose());
  assert(closeRequested, 'the page handles the close request');
  await waitFor(page, () => window.__stub.invokes('quit_zarvo_pdf').length === 1, undefined, 'quit after saving');
});

test('a cancelled password prompt opens nothing; closing the window cancels a waiting prompt', async ({ open }) => {
  const secret = await makeEncryptedPdf('pw');
  const page = await open({ config: { files: { '/docs/secret.pdf': secret } } });
  await waitStarted(page);
  await page.evaluate(() => window.__stub.emit('zarvo-pdf-open-files', ['/docs/secret.pdf']));
  await page.waitForSelector('.password-open-dialog');
  await page.evaluate(() => window.__stub.requestClose());
  await waitFor(page, () => !document.querySelector('.password-open-dialog'), undefined, 'prompt cancelled by the close request');
  assertEqual(await page.evaluate(() => window.__stub.invokes('quit_zarvo_pdf').length), 0, 'not quit yet');
  assert(await page.isVisible('.home'), 'nothing opened');
  assertEqual(await page.$$eval('.toast', (t) => t.length), 0, 'nothing reported');
});
