import { assert, b64, test, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { filesAndMail, PNG_1X1 } from './mailHelpers.mjs';
import { untranslatedTexts } from './translationSweep.mjs';

// Names of products, protocols and units that stay as they are in every language.
// "TEST SMTP" and "TEST IMAP" stay as they are in every language.
const KEPT = ['Zarvo', 'TEST', 'PDFs', 'PDF', 'ZIP', 'SMTP', 'IMAP', 'TLS', 'STARTTLS', 'HTTPS', 'PHP', 'CSV', 'URL', 'UTF', 'MB', 'KB', 'PNG', 'JPEG', 'Windows', 'Ctrl', 'Shift', 'Enter', 'Esc', 'English', 'pt'];
// The user's texts and example addresses of the screens below.
const USER_TEXTS = [
  'name@example.com',
  'https://files.example.com/zarvo-zip-share.php',
  'files.example.com',
  'Report.pdf',
  'photo.png',
  'Ann Lee',
  'ann@x.com',
  'bob@y.com',
  'Work',
  'Best',
  'Ann',
  'Subject one',
  'smtp.x.com',
  'imap.x.com',
  'me@x.com',
];
const CONFIG = { host: 'smtp.x.com', port: 465, security: 'TLS', username: 'me', from: 'me@x.com', senderName: '', imap: { enabled: true, host: 'imap.x.com', port: 993, username: 'me', mailbox: 'Sent' } };
const LINK = 'https://files.example.com/zarvo-zip-share.php?download=' + 'd'.repeat(64);

for (const lang of ['th', 'zh']) {
  test(`${lang}: the mail, ZIP and share screens show no untranslated English`, async ({ open, origin }) => {
    const pdf = await makePdf(1, 'Lang');
    const page = await open({
      search: `?lang=${lang}`,
      config: {
        files: { '/d/Report.pdf': pdf },
        storage: { 'zarvo-email-signatures': JSON.stringify([{ id: 's', name: 'Work', text: 'Best\nAnn', image: { mime: 'image/png', data: PNG_1X1 }, imageOffset: 4 }]) },
        answers: {
          take_pending_pdf_paths: { value: ['/d/Report.pdf'] },
          email_config: { value: CONFIG },
          email_recipients: { value: [{ email: 'ann@x.com', name: 'Ann Lee' }, { email: 'bob@y.com', name: null }] },
          send_pdf_email: { value: true },
          business_contacts: { value: [{ name: 'Ann Lee', email: 'ann@x.com' }] },
          sent_email_history: { value: [{ id: 'm', to: ['ann@x.com', 'bob@y.com'], cc: [], subject: 'Subject one', sentAt: 1_700_000_000, attachmentName: 'Report.pdf', pdfPath: '/d/Report.pdf' }] },
          test_email_connection: { value: null },
          zip_share_status: { value: 'https://files.example.com/zarvo-zip-share.php' },
          pdf_share_status: { sequence: [{ value: null }, { value: { url: 'https://files.example.com/zarvo-zip-share.php', pdf: true } }] },
          create_pdf_share: { value: LINK },
          create_zip_share: { value: LINK },
          pick_zip_inputs: { value: ['/p/photo.png'] },
          zip_inputs: { value: [{ path: '/p/photo.png', name: 'photo.png', size: 26_000_000 }] },
          read_zip_input: { bytes: b64(Buffer.from('x')) },
        },
      },
    });
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    const bad = [];
    const sweep = async (screen) => {
      const found = await page.evaluate(untranslatedTexts, { kept: KEPT, userTexts: USER_TEXTS });
      if (found.length) bad.push(`${screen}: ${found.join(' | ')}`);
    };
    await waitStarted(page);
    await waitForTabs(page, 1);
    await page.click('[data-ribbon-tab="Files & Mail"]');
    await sweep('Files & Mail ribbon');

    await page.click('.ribbon-tool >> nth=3');
    await page.waitForSelector('.email-composer');
    await page.click('.recipient-to input');
    await waitFor(page, () => document.querySelector('.recipient-to [role=option]'), undefined, 'suggestions');
    await sweep('composer with suggestions');
    await page.fill('.recipient-to input', 'ann@x.com');
    await page.click('.email-send');
    await page.waitForSelector('.email-success-toast');
    await sweep('mail outcome notice');
    await page.click('.email-success-toast button');

    await page.click('.ribbon-tool >> nth=1');
    await page.waitForSelector('.share-setup-toast');
    await sweep('share set-up notice');
    await page.click('.share-setup-toast button:last-child');
    await page.click('.ribbon-tool >> nth=1');
    await page.waitForSelector('.pdf-share-dialog');
    await page.check('.pdf-share-dialog input[type=checkbox]');
    await page.click('.pdf-share-dialog button[type=submit]');
    await sweep('share dialog with a message');
    await page.fill('.pdf-share-dialog input[type=password]', 'pw');
    await page.click('.pdf-share-dialog button[type=submit]');
    await page.waitForSelector('.pdf-share-link');
    await page.click('.pdf-share-dialog .zarvo-dialog-actions button >> nth=1');
    await waitFor(page, () => document.querySelector('.pdf-share-status'), undefined, 'copied');
    await sweep('share dialog with its link');
    await page.keyboard.press('Escape');

    await page.click('.ribbon-tool >> nth=5');
    await page.waitForSelector('.contact-history tbody tr');
    await page.click('.contact-actions button >> nth=0');
    await page.setInputFiles('.mail-contact-dialog input[type=file]', { name: 'c.csv', mimeType: 'text/csv', buffer: Buffer.from('Name,Email\nAnn Lee,ann@x.com\n') });
    await page.waitForSelector('.duplicate-email-dialog');
    await sweep('contacts with the form and the duplicate question');
    await page.keyboard.press('Escape');
    await page.click('.mail-contact-dialog .zarvo-dialog-actions button');

    await page.click('.ribbon-tool >> nth=4');
    await page.waitForSelector('.sent-history-table');
    await page.hover('.history-subject');
    await page.click('.history-pdf-link');
    await page.waitForSelector('.history-open-confirm');
    await sweep('history with the open question');
    await page.keyboard.press('Escape');
    await page.click('.mail-history-dialog > .zarvo-dialog-actions button');

    await page.click('.ribbon-tool >> nth=6');
    await page.waitForSelector('.email-config-form');
    await page.click('.mail-test-actions button >> nth=0');
    await page.waitForSelector('dialog.mail-result-dialog[open]');
    await sweep('mail settings with a result');
    await page.click('dialog.mail-result-dialog button');
    await page.click('.settings-body nav button:has(svg.lucide-cloud)');
    await page.waitForSelector('.zip-share-settings');
    await sweep('Cloud Storage');
    await page.click('.settings-dialog footer button');

    await page.click('.ribbon-tool >> nth=2');
    await page.waitForSelector('.zip-workspace');
    await page.click('.zip-add');
    await page.waitForSelector('.zip-warning');
    await page.click('.zip-footer button >> nth=2');
    await page.waitForSelector('.zip-share-panel');
    await page.check('.zip-share-panel input[type=checkbox]');
    await sweep('ZIP tool with the share panel');
    await page.fill('.zip-share-panel input[type=password]', 'pw');
    await page.click('.zip-share-panel button[type=submit]');
    await page.waitForSelector('.zip-share-ready');
    await sweep('ZIP tool with the link');

    assert(bad.length === 0, `untranslated:\n${bad.join('\n')}`);
  });
}
