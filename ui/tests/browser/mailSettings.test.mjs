import { assert, assertEqual, test, waitFor, waitStarted } from './harness.mjs';
import { callArgs, filesAndMail, PNG_1X1, waitCalls } from './mailHelpers.mjs';

const field = (label) => `.email-config label:has-text("${label}") input`;

test('mail settings: the stored account fills the form; saving sends it whole; tests run only on saved settings', async ({ open }) => {
  const stored = { host: 'smtp.x.com', port: 465, security: 'TLS', username: 'me', from: 'me@x.com', senderName: 'Me', imap: { enabled: false, host: '', port: 0, username: '', mailbox: '' } };
  const page = await open({
    config: {
      answers: {
        email_config: { value: stored },
        test_email_connection: { sequence: [{ value: null }, { error: 'SMTP test failed. Check the host, port, encryption and credentials.' }] },
        save_email_config: { value: null },
        test_imap_connection: { value: null },
      },
    },
  });
  await waitStarted(page);
  await filesAndMail(page, 'Mail Config');
  await page.waitForSelector('.email-config-form');
  assertEqual(await page.textContent('.settings-body nav button.selected'), 'Email Config', 'section');
  assertEqual(
    await Promise.all(['SMTP host', 'Port', 'Username', 'Sender name', 'Sender email'].map((l) => page.inputValue(field(l)))),
    ['smtp.x.com', '465', 'me', 'Me', 'me@x.com'],
    'filled from the stored account',
  );
  assertEqual(await page.inputValue('.email-config select'), 'TLS', 'security');
  assertEqual(await page.inputValue(field('Password')), '', 'password empty');

  // The test runs against the saved settings; its result box closes with Escape, Settings stays.
  await page.click('button:has-text("TEST SMTP")');
  await page.waitForSelector('dialog.mail-result-dialog[open]');
  assertEqual(await page.textContent('dialog.mail-result-dialog p'), 'SMTP connection verified.', 'verified');
  await page.keyboard.press('Escape');
  await waitFor(page, () => !document.querySelector('dialog.mail-result-dialog'), undefined, 'result closed');
  assert(await page.$('.settings-dialog'), 'Settings still open');
  await page.click('button:has-text("TEST SMTP")');
  await page.waitForSelector('dialog.mail-result-dialog[open] p[role=alert]');
  assertEqual(await page.textContent('dialog.mail-result-dialog p'), 'SMTP test failed. Check the host, port, encryption and credentials.', 'failure as an alert');
  await page.click('dialog.mail-result-dialog button');

  // Edits: blanks are trimmed as typed, the tests wait for a save, IMAP starts from its defaults.
  await page.fill(field('SMTP host'), '  smtp.new.com ');
  assertEqual(await page.inputValue(field('SMTP host')), 'smtp.new.com', 'host trimmed');
  assert(await page.isDisabled('button:has-text("TEST SMTP")'), 'no test with unsaved changes');
  await page.fill(field('Password'), 'secret');
  await page.check('.email-config-check input');
  assertEqual([await page.inputValue(field('IMAP port')), await page.inputValue(field('Sent folder'))], ['993', 'ZarurOZI Sent'], 'IMAP defaults');
  await page.fill(field('IMAP host'), 'imap.new.com');
  await page.fill(field('IMAP username'), 'me');
  await page.fill(field('IMAP password'), 'imap-secret');
  await page.click('button:has-text("Save Email Config")');
  await waitCalls(page, 'save_email_config', 1);
  assertEqual(
    (await callArgs(page, 'save_email_config'))[0].config,
    {
      host: 'smtp.new.com',
      port: 465,
      security: 'TLS',
      username: 'me',
      from: 'me@x.com',
      senderName: 'Me',
      password: 'secret',
      imap: { enabled: true, host: 'imap.new.com', port: 993, username: 'me', password: 'imap-secret', mailbox: 'ZarurOZI Sent' },
    },
    'the whole form is saved',
  );
  await page.waitForSelector('dialog.mail-result-dialog[open]');
  assertEqual(await page.textContent('dialog.mail-result-dialog p'), 'Email settings saved.', 'saved');
  await page.click('dialog.mail-result-dialog button');
  assertEqual([await page.inputValue(field('Password')), await page.inputValue(field('IMAP password'))], ['', ''], 'passwords emptied after the save');
  await page.click('button:has-text("TEST IMAP")');
  await waitCalls(page, 'test_imap_connection', 1);
  await page.waitForSelector('dialog.mail-result-dialog[open]');
  assertEqual(await page.textContent('dialog.mail-result-dialog p'), 'IMAP connection and Sent folder verified.', 'IMAP verified');
  await page.click('dialog.mail-result-dialog button');

  // A form that fails the browser's checks is not saved.
  await page.fill(field('Sender email'), 'not an address');
  // The browser reports the field invalid when it refuses to submit the form.
  await page.$eval(field('Sender email'), (input) => {
    window.__refused = false;
    input.addEventListener('invalid', () => (window.__refused = true), { once: true });
  });
  await page.click('button:has-text("Save Email Config")');
  await waitFor(page, () => window.__refused, undefined, 'the form refused for the address');
  assertEqual((await callArgs(page, 'save_email_config')).length, 1, 'an invalid address is not saved');
});

test('signatures: saved, edited with the image placed at the caret, removed; the first is the default', async ({ open }) => {
  const page = await open({
    config: {
      storage: { 'zarvo-email-signature': 'Old plain signature' },
      answers: { email_config: { value: { host: '', port: 0, security: 'STARTTLS', username: '', from: '', senderName: '', imap: { enabled: false, host: '', port: 0, username: '', mailbox: '' } } } },
    },
  });
  await waitStarted(page);
  await filesAndMail(page, 'Mail Config');
  await page.waitForSelector('.email-signatures');
  assertEqual(await page.$$eval('.email-signature-list li', (els) => els.map((e) => e.textContent)), ['SignatureDefaultEditRemove'], 'the legacy text is listed as Signature');

  await page.fill('.email-signatures label:has-text("Signature name") input', ' Work ');
  await page.click('.email-signature-text');
  await page.keyboard.type('Best');
  await page.keyboard.press('Enter');
  await page.keyboard.type('Ann');
  // The caret after "Best": the image goes there.
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('End');
  await page.setInputFiles('input[aria-label="Signature image file"]', { name: 'sig.png', mimeType: 'image/png', buffer: Buffer.from(PNG_1X1, 'base64') });
  await page.waitForSelector('.email-signature-text img');
  await page.click('.email-signature-actions button:has-text("Save Signature")');
  await waitFor(page, () => document.querySelector('.email-signatures [role=status]')?.textContent === 'Signature saved.', undefined, 'saved');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('zarvo-email-signatures')));
  assertEqual(stored.map((s) => [s.name, s.text, s.image?.mime, s.imageOffset]), [['Signature', 'Old plain signature', undefined, undefined], ['Work', 'Best\nAnn', 'image/png', 4]], 'stored list');
  assertEqual(await page.evaluate(() => localStorage.getItem('zarvo-email-signature')), 'Old plain signature', 'the older key is never written');

  // A file that is no PNG or JPEG is refused.
  await page.click('.email-signature-list li:nth-child(2) button:has-text("Edit")');
  await page.setInputFiles('input[aria-label="Signature image file"]', { name: 'a.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
  await waitFor(page, () => document.querySelector('.email-signatures [role=alert]')?.textContent === 'Choose a PNG or JPEG image up to 512 KB.', undefined, 'refused');
  // Deleting the image from the text removes it from the signature.
  await page.evaluate(() => document.querySelector('.email-signature-text img').remove());
  await page.evaluate(() => document.querySelector('.email-signature-text').dispatchEvent(new Event('input', { bubbles: true })));
  assert(await page.isDisabled('.email-signature-actions button:has-text("Remove Image")'), 'no image any more');
  await page.click('.email-signature-actions button:has-text("Save Signature")');
  await waitFor(page, () => document.querySelector('.email-signatures [role=status]')?.textContent === 'Signature saved.', undefined, 'saved again');
  const edited = await page.evaluate(() => JSON.parse(localStorage.getItem('zarvo-email-signatures')));
  assertEqual([edited.length, edited[1].text, 'image' in edited[1]], [2, 'Best\nAnn', false], 'edited in place without the image');

  await page.click('.email-signature-list li:nth-child(1) button:has-text("Remove")');
  await waitFor(page, () => document.querySelector('.email-signatures [role=status]')?.textContent === 'Signature removed.', undefined, 'removed');
  assertEqual(await page.$$eval('.email-signature-list li', (els) => els.map((e) => e.textContent)), ['WorkDefaultEditRemove'], 'Work is now the default');
});

test('Cloud Storage: the saved server shows verified; a downloaded script fills the key; a test saves and tells the ZIP tool', async ({ open }) => {
  const page = await open({
    config: {
      answers: {
        zip_share_status: { sequence: [{ value: null }, { value: 'https://files.example.com/zarvo-zip-share.php' }] },
        save_zip_share_script: { sequence: [{ value: null }, { value: 'a'.repeat(64) }] },
        verify_zip_share: { sequence: [{ error: 'Unexpected server protocol.' }, { value: null }] },
      },
    },
  });
  await waitStarted(page);
  // The ZIP tool under the settings asks again after a verification.
  await page.click('.home-tools .overflow-card');
  await page.click('.more-popover [data-tool-id="packZip"]');
  await page.waitForSelector('.zip-workspace');
  await waitCalls(page, 'zip_share_status', 1);
  assert(await page.$('.zip-footer button.zip-share-setup'), 'Create Share Link dimmed while no server is saved');
  await page.click('.zarvo-settings');
  await page.click('.settings-body nav button:has-text("Cloud Storage")');
  await page.waitForSelector('.zip-share-settings');
  await waitCalls(page, 'zip_share_status', 2);
  await waitFor(page, () => document.querySelector('.zip-share-message')?.textContent === 'Server verified.', undefined, 'verified');
  assertEqual(await page.inputValue('.zip-share-settings input[type=url]'), 'https://files.example.com/zarvo-zip-share.php', 'saved address');
  assertEqual(await page.getAttribute('.zip-share-settings input[type=password]', 'placeholder'), 'Saved upload key', 'key placeholder');

  await page.click('button:has-text("Download PHP Script")');
  await waitCalls(page, 'save_zip_share_script', 1);
  assertEqual(await page.textContent('.zip-share-message'), 'Server verified.', 'a cancelled dialog changes nothing');
  await page.click('button:has-text("Download PHP Script")');
  await waitFor(page, () => document.querySelector('.zip-share-message')?.textContent === 'Upload the PHP script to your HTTPS server, then enter its URL and test the connection.', undefined, 'script saved');
  assertEqual(await page.inputValue('.zip-share-settings input[type=password]'), 'a'.repeat(64), 'key in its field');
  assertEqual(await page.getAttribute('.zip-share-settings input[type=password]', 'placeholder'), 'Optional if you downloaded the script here', 'not verified any more');

  await page.fill('.zip-share-settings input[type=url]', 'https://new.example.com/zarvo-zip-share.php');
  await page.fill('.zip-share-settings input[type=password]', '  ' + 'b'.repeat(64) + ' ');
  await page.click('button:has-text("Test Connection")');
  await waitFor(page, () => document.querySelector('.zip-share-message')?.textContent === 'Unexpected server protocol.', undefined, 'failure shown');
  await page.click('button:has-text("Test Connection")');
  await waitFor(page, () => document.querySelector('.zip-share-message')?.textContent === 'Server verified. Create Share Link is ready.', undefined, 'verified');
  assertEqual((await callArgs(page, 'verify_zip_share'))[1], { url: 'https://new.example.com/zarvo-zip-share.php', key: 'b'.repeat(64) }, 'address and trimmed key');
  assertEqual(await page.inputValue('.zip-share-settings input[type=password]'), '', 'key field cleared');
  await waitCalls(page, 'zip_share_status', 3, 'the ZIP tool asks again');
  await page.click('.settings-dialog footer button');
  await waitFor(page, () => !document.querySelector('.zip-footer button.zip-share-setup'), undefined, 'Create Share Link no longer dimmed');
});
