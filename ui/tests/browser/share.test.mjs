import { assert, assertEqual, b64, test, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { callArgs, filesAndMail, sentBytes, waitCalls } from './mailHelpers.mjs';

const LINK = 'https://files.example.com/zarvo-zip-share.php?download=' + 'c'.repeat(64);
const THAI_72 = 'ก'.repeat(24);
const THAI_75 = 'ก'.repeat(25);

async function grantClipboard(page, origin) {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
}

test('share link of the document: set-up notices, the password limit, the upload, Copy Link and the link mailed with its name escaped', async ({ open, origin }) => {
  const pdf = await makePdf(2, 'Share');
  const page = await open({
    config: {
      files: { '/d/<img src=x onerror=alert(1)> & co.pdf': pdf },
      answers: {
        take_pending_pdf_paths: { value: ['/d/<img src=x onerror=alert(1)> & co.pdf'] },
        pdf_share_status: {
          sequence: [{ value: null }, { value: { url: 'https://files.example.com/zarvo-zip-share.php', pdf: false } }, { value: { url: 'https://files.example.com/zarvo-zip-share.php', pdf: true } }],
        },
        create_pdf_share: { sequence: [{ error: 'Upload failed (HTTP 413).' }, { value: LINK }] },
        email_config: { value: { host: 'h', port: 465, security: 'TLS', username: '', from: 'me@x.com', senderName: '', imap: { enabled: false, host: '', port: 0, username: '', mailbox: '' } } },
        email_recipients: { value: [] },
        send_pdf_email: { value: false },
      },
    },
  });
  await grantClipboard(page, origin);
  await waitStarted(page);
  await waitForTabs(page, 1);
  await filesAndMail(page, 'Create Share Link');
  await waitFor(page, () => document.querySelector('.share-setup-toast .toast-text')?.textContent === 'Set up Cloud Storage before creating a share link.', undefined, 'set-up notice');
  await page.click('.ribbon-tool[title="Create Share Link"]');
  await waitFor(page, () => document.querySelector('.share-setup-toast .toast-text')?.textContent === 'Update the PHP script and test the connection in Cloud Storage.', undefined, 'update notice');
  assertEqual(await page.$$eval('.share-setup-toast', (els) => els.length), 1, 'one notice at a time');
  await page.click('.share-setup-toast button:has-text("Open Cloud Storage")');
  await page.waitForSelector('.settings-dialog .zip-share-settings');
  assertEqual(await page.textContent('.settings-body nav button.selected'), 'Cloud Storage', 'settings at Cloud Storage');
  assert(!(await page.$('.share-setup-toast')), 'notice gone');
  await page.click('.settings-dialog footer button');

  await page.click('.ribbon-tool[title="Create Share Link"]');
  await page.waitForSelector('.pdf-share-dialog');
  assert(await page.evaluate(() => document.activeElement?.classList.contains('pdf-share-close')), 'the close button has the focus');
  assertEqual(await page.textContent('.pdf-share-file'), '<img src=x onerror=alert(1)> & co.pdf', 'the name as text');
  await page.check('.pdf-share-dialog input[type=checkbox]');
  await page.fill('.pdf-share-dialog input[type=password]', THAI_75);
  await page.click('.pdf-share-dialog button[type=submit]');
  assertEqual(await page.textContent('.pdf-share-status'), 'Enter a download password up to 72 UTF-8 bytes.', '75 bytes refused');
  assertEqual((await callArgs(page, 'create_pdf_share')).length, 0, 'nothing uploaded');
  await page.fill('.pdf-share-dialog input[type=password]', THAI_72);
  await page.click('.pdf-share-dialog button[type=submit]');
  await waitFor(page, () => document.querySelector('.pdf-share-status')?.textContent === 'Upload failed (HTTP 413).', undefined, 'upload failure in the dialog');
  await page.click('.pdf-share-dialog button[type=submit]');
  await page.waitForSelector('.pdf-share-link');
  const uploads = await callArgs(page, 'create_pdf_share');
  assertEqual([uploads[1].name, uploads[1].password], ['<img src=x onerror=alert(1)> & co.pdf', THAI_72], 'name and password sent');
  assert((await sentBytes(page, 'create_pdf_share', 1)).equals(Buffer.from(pdf)), 'the document uploaded unchanged');
  assertEqual(await page.inputValue('.pdf-share-link'), LINK, 'link shown');
  await page.click('.pdf-share-dialog button:has-text("Copy Link")');
  await waitFor(page, () => document.querySelector('.pdf-share-status')?.textContent === 'Share link copied.', undefined, 'copied');
  assertEqual(await page.evaluate(() => navigator.clipboard.readText()), LINK, 'the link alone');

  await page.click('.pdf-share-dialog button:has-text("Email Share Link")');
  await page.waitForSelector('.email-composer');
  assert(!(await page.$('.pdf-share-dialog')), 'share dialog closed');
  assert(!(await page.$('.email-attachment-name')), 'no attachment line for a link');
  const bodyHtml = await page.$eval('.email-composer-body', (e) => e.innerHTML);
  assertEqual(bodyHtml, `&lt;img src=x onerror=alert(1)&gt; &amp; co.pdf : <a href="${LINK}">${LINK}</a> (มีรหัสผ่าน)`, 'body starts with the escaped name and the link');
  await page.fill('.recipient-to input', 'ann@x.com');
  await waitFor(page, () => !document.querySelector('.email-send').disabled, undefined, 'ready to send');
  await page.click('.email-send');
  await waitCalls(page, 'send_pdf_email', 1);
  const [sent] = await callArgs(page, 'send_pdf_email');
  assertEqual([sent.pdf, sent.pdfPath, sent.filename, sent.draft.subject], [null, null, '<img src=x onerror=alert(1)> & co.pdf', 'Send File : <img src=x onerror=alert(1)> & co.pdf'], 'a link goes without a file');
  assert(sent.draft.html.startsWith(`&lt;img src=x onerror=alert(1)&gt; &amp; co.pdf : <a href="${LINK}">`), `sent html ${sent.draft.html}`);
  await waitFor(page, () => document.querySelector('.email-success-toast .toast-text')?.textContent === 'Email sent. The copy could not be saved to Sent.', undefined, 'outcome');
  assert(!(await page.$('.toast:not(.email-success-toast)')), 'no general notice');
});

test('share link of the ZIP tool: set-up notice, password limit, upload, the copied text with its mark, and a list change hides the link', async ({ open, origin }) => {
  const entries = [
    { path: '/a/one.pdf', name: 'one.pdf', size: 10 },
    { path: '/a/two.png', name: 'two.png', size: 10 },
  ];
  const page = await open({
    config: {
      answers: {
        zip_share_status: { sequence: [{ value: null }, { value: null }, { value: 'https://files.example.com/zarvo-zip-share.php' }] },
        pick_zip_inputs: { value: entries.map((e) => e.path) },
        zip_inputs: { value: entries },
        read_zip_input: { bytes: b64(Buffer.from('zip input')) },
        create_zip_share: { value: LINK },
      },
    },
  });
  await grantClipboard(page, origin);
  await waitStarted(page);
  await page.click('.home-tools .overflow-card');
  await page.click('.more-popover [data-tool-id="packZip"]');
  await page.waitForSelector('.zip-workspace');
  await page.click('.zip-add');
  await waitFor(page, () => document.querySelectorAll('.zip-file-card').length === 2, undefined, 'two cards');
  await page.click('.zip-footer button:has-text("Create Share Link")');
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Set up Cloud Storage in Settings before creating a share link.', undefined, 'set-up notice');
  await page.click('.zip-footer button:has-text("Create Share Link")');
  await page.waitForSelector('.zip-share-panel');
  assertEqual(await page.textContent('.zip-share-panel .zip-share-url'), 'https://files.example.com/zarvo-zip-share.php', 'server shown');
  await page.check('.zip-share-panel input[type=checkbox]');
  await page.fill('.zip-share-panel input[type=password]', THAI_75);
  await page.click('.zip-share-panel button[type=submit]');
  await waitFor(page, () => document.querySelector('.zip-error')?.textContent === 'Enter a download password up to 72 UTF-8 bytes.', undefined, 'refused');
  await page.fill('.zip-share-panel input[type=password]', THAI_72);
  await page.click('.zip-share-panel button[type=submit]');
  await page.waitForSelector('.zip-share-ready');
  const [upload] = await callArgs(page, 'create_zip_share');
  assert(/^files_\d{14}\.zip$/.test(upload.name) && upload.password === THAI_72 && upload.bytes.head.startsWith('PK\u0003\u0004'), 'archive uploaded with the password');
  assert(!(await page.$('form.zip-share-panel')), 'panel closed');
  await page.click('.zip-share-ready button:has-text("Copy Link")');
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Share link copied.', undefined, 'copied');
  assertEqual(await page.evaluate(() => navigator.clipboard.readText()), `${upload.name} : ${LINK} (มีรหัสผ่าน)`, 'name, link and the Thai mark');
  await page.click('.zip-file-card:nth-child(1) .zip-remove');
  assert(!(await page.$('.zip-share-ready')), 'a change of the list hides the link');
});

test('ZIP tool: adding nothing new keeps the share panel and the ready link; sizes are written in the page language, not the browser locale', async ({ open }) => {
  const entries = [
    { path: '/a/one.pdf', name: 'one.pdf', size: 1_234_567 },
    { path: '/a/two.png', name: 'two.png', size: 10 },
  ];
  const page = await open({
    locale: 'de-DE',
    config: {
      answers: {
        zip_share_status: { value: 'https://files.example.com/zarvo-zip-share.php' },
        // The list, then an already listed path, then only a file the back-end refuses, twice over.
        pick_zip_inputs: { sequence: [{ value: entries.map((e) => e.path) }, { value: ['/a/one.pdf'] }, { value: ['/x/notes.txt'] }, { value: ['/a/one.pdf'] }, { value: ['/x/notes.txt'] }] },
        zip_inputs: { sequence: [{ value: entries }, { value: [entries[0]] }, { value: [] }, { value: [entries[0]] }, { value: [] }] },
        read_zip_input: { bytes: b64(Buffer.from('zip input')) },
        create_zip_share: { value: LINK },
      },
    },
  });
  await waitStarted(page);
  await page.click('.home-tools .overflow-card');
  await page.click('.more-popover [data-tool-id="packZip"]');
  await page.waitForSelector('.zip-workspace');
  await page.click('.zip-add');
  await waitFor(page, () => document.querySelectorAll('.zip-file-card').length === 2, undefined, 'two cards');
  // English writes "1.23 MB" whatever the browser's own locale (German would write "1,23 MB").
  assertEqual((await page.textContent('.zip-file-card:nth-child(1)')).includes('1.23 MB'), true, 'size in the page language');
  assertEqual((await page.textContent('.zip-summary')).replace(/\s+/g, ' ').trim(), '2 files · 1.23 MB', 'total in the page language');

  await page.click('.zip-footer button:has-text("Create Share Link")');
  await page.waitForSelector('.zip-share-panel');
  await page.click('.zip-add');
  await waitCalls(page, 'zip_inputs', 2);
  await waitFor(page, () => !document.querySelector('.zip-add').disabled, undefined, 'add finished');
  assert(await page.$('form.zip-share-panel'), 'an already listed path keeps the panel');
  await page.click('.zip-add');
  await waitFor(page, () => document.querySelector('.zip-error')?.textContent === 'Some files could not be added. Choose PDF or image files.', undefined, 'refused file reported');
  assert(await page.$('form.zip-share-panel'), 'only refused files keep the panel');

  await page.click('.zip-share-panel button[type=submit]');
  await page.waitForSelector('.zip-share-ready');
  for (const calls of [4, 5]) {
    await page.click('.zip-add');
    await waitCalls(page, 'zip_inputs', calls);
    await waitFor(page, () => !document.querySelector('.zip-add').disabled, undefined, 'add finished');
    assert(await page.$('.zip-share-ready'), `the ready link stays after adding nothing (${calls})`);
    assertEqual(await page.$$eval('.zip-file-card', (els) => els.length), 2, 'the list as it was');
  }
});
