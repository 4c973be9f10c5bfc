import { assert, assertEqual, test, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { callArgs, filesAndMail, waitCalls } from './mailHelpers.mjs';

const csv = (text) => ({ name: 'contacts.csv', mimeType: 'text/csv', buffer: Buffer.from(text) });
const rows = (page) => page.$$eval('.contact-history tbody tr', (trs) => trs.map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent]));
const message = (page) => page.$$eval('.contact-history-message', (els) => els.map((e) => e.textContent).join(' | '));

test('contacts: a CSV import asks about every repeated address; Replace, Skip and Cancel import do what they say', async ({ open }) => {
  const page = await open({
    config: {
      answers: {
        business_contacts: { value: [{ name: 'Ann', email: 'ann@x.com' }] },
        save_business_contacts: { value: null },
        export_business_contacts: { value: '/out/zarvo-pdf-contacts.csv' },
      },
    },
  });
  await waitStarted(page);
  // Contact works without a document.
  await filesAndMail(page, 'Contact');
  await page.waitForSelector('.mail-contact-dialog');
  await waitFor(page, () => document.querySelectorAll('.contact-history tbody tr').length === 1, undefined, 'contacts shown');

  // The second row repeats a listed address, the third repeats the first row of the file.
  await page.setInputFiles('input[aria-label="Import contacts CSV file"]', csv('\uFEFFName,Email\r\nNew One,new@x.com\r\nAnnie,ANN@x.com\r\nAgain,new@x.com\r\n'));
  await page.waitForSelector('.duplicate-email-dialog');
  assertEqual(
    await page.$eval('.duplicate-email-dialog', (d) => [d.querySelector('p').textContent, ...Array.from(d.querySelectorAll('dd'), (e) => e.textContent)]),
    ['ANN@x.com', 'Ann', 'Annie'],
    'first question',
  );
  assert(await page.evaluate(() => document.activeElement?.classList.contains('duplicate-skip')), 'Skip has the focus');
  await page.click('.duplicate-email-dialog button:has-text("Replace")');
  await waitFor(page, () => document.querySelector('.duplicate-email-dialog dd')?.textContent === 'New One', undefined, 'second question about the repeated row');
  await page.keyboard.press('Enter');
  await waitCalls(page, 'save_business_contacts', 1);
  assertEqual((await callArgs(page, 'save_business_contacts'))[0].contacts, [{ name: 'Annie', email: 'ANN@x.com' }, { name: 'New One', email: 'new@x.com' }], 'saved list');
  await waitFor(page, () => document.querySelector('.contact-history-message'), undefined, 'report');
  assertEqual(await message(page), 'Contacts imported: 1 added, 1 replaced, 1 skipped.', 'report');
  assertEqual(await rows(page), [['Annie', 'ANN@x.com'], ['New One', 'new@x.com']], 'table shows the saved list');

  // Escape in the question cancels the import: nothing saved, no report, the dialog stays.
  await page.setInputFiles('input[aria-label="Import contacts CSV file"]', csv('Name,Email\nOther,other@x.com\nDup,new@x.com\n'));
  await page.waitForSelector('.duplicate-email-dialog');
  await page.keyboard.press('Escape');
  await waitFor(page, () => !document.querySelector('.duplicate-email-dialog'), undefined, 'question closed');
  assert(await page.$('.mail-contact-dialog'), 'the contacts dialog stays');
  assertEqual((await callArgs(page, 'save_business_contacts')).length, 1, 'nothing saved');
  assertEqual(await message(page), '', 'no report');
  assertEqual((await rows(page)).length, 2, 'list unchanged');

  // A file with the columns the other way round is refused whole.
  await page.setInputFiles('input[aria-label="Import contacts CSV file"]', csv('Email,Name\nz@x.com,Z\n'));
  await waitFor(page, () => document.querySelector('.contact-history-message'), undefined, 'refusal');
  assertEqual(await message(page), 'Invalid contacts CSV.', 'refused');

  // The form refuses a repeated address; Remove saves at once; Export asks the back-end.
  await page.click('.contact-actions button:has-text("Add Contact")');
  await page.fill('.contact-add input[type=text]', '  Nina  ');
  await page.fill('.contact-add input[type=email]', ' NEW@x.com ');
  await page.click('.contact-add button[type=submit]');
  await waitFor(page, () => document.querySelector('.contact-history-message')?.textContent === 'This email is already in Contacts.', undefined, 'duplicate refused');
  await page.fill('.contact-add input[type=email]', 'nina@x.com');
  await page.click('.contact-add button[type=submit]');
  await waitCalls(page, 'save_business_contacts', 2);
  assertEqual((await callArgs(page, 'save_business_contacts'))[1].contacts[2], { name: 'Nina', email: 'nina@x.com' }, 'trimmed and appended');
  await waitFor(page, () => !document.querySelector('.contact-add'), undefined, 'form closed');
  await page.click('.contact-history tbody tr:nth-child(1) button:has-text("Remove")');
  await waitCalls(page, 'save_business_contacts', 3);
  assertEqual((await callArgs(page, 'save_business_contacts'))[2].contacts.map((c) => c.name), ['New One', 'Nina'], 'removed at once');
  await page.click('.contact-actions button:has-text("Export CSV")');
  await waitCalls(page, 'export_business_contacts', 1);
  await page.keyboard.press('Escape');
  await waitFor(page, () => !document.querySelector('.mail-contact-dialog'), undefined, 'Escape closes the dialog');
});

test('contacts: every stored contact is shown, long values cut, and saves keep those that break the rules until the user mends or removes them', async ({ open }) => {
  const longName = 'L'.repeat(600_000);
  const stored = [
    { name: 'Ann', email: 'ann@x.com' },
    { name: 'Spaced', email: 's p@x.com' },
    { name: 'Ann again', email: 'ANN@X.COM' },
    { name: longName, email: 'long@x.com' },
  ];
  const page = await open({
    config: { answers: { business_contacts: { value: stored }, save_business_contacts: { value: null } } },
  });
  await waitStarted(page);
  await filesAndMail(page, 'Contact');
  await waitFor(page, () => document.querySelectorAll('.contact-history tbody tr').length === 4, undefined, 'every stored contact shown');
  const shown = await rows(page);
  assertEqual(shown.slice(0, 3), [['Ann', 'ann@x.com'], ['Spaced', 's p@x.com'], ['Ann again', 'ANN@X.COM']], 'shown as stored');
  assertEqual([shown[3][0].length, shown[3][0].endsWith('…'), shown[3][1]], [101, true, 'long@x.com'], 'a long name is cut in the display');

  // A new contact: the whole list goes back with the stored ones exactly as they were.
  await page.click('.contact-actions button:has-text("Add Contact")');
  await page.fill('.contact-add input[type=text]', 'Nina');
  await page.fill('.contact-add input[type=email]', 'nina@x.com');
  await page.click('.contact-add button[type=submit]');
  await waitCalls(page, 'save_business_contacts', 1);
  assertEqual((await callArgs(page, 'save_business_contacts'))[0].contacts, [...stored, { name: 'Nina', email: 'nina@x.com' }], 'stored contacts kept');

  // The contact that breaks the rules is mended in place, then the repeat removed.
  await waitFor(page, () => !document.querySelector('.contact-add'), undefined, 'form closed');
  await page.click('.contact-history tbody tr:nth-child(2) button:has-text("Edit")');
  assertEqual(await page.inputValue('.contact-add input[type=email]'), 's p@x.com', 'the stored value to mend');
  await page.fill('.contact-add input[type=email]', 'sp@x.com');
  await page.click('.contact-add button[type=submit]');
  await waitCalls(page, 'save_business_contacts', 2);
  assertEqual((await callArgs(page, 'save_business_contacts'))[1].contacts[1], { name: 'Spaced', email: 'sp@x.com' }, 'mended in place');
  await waitFor(page, () => !document.querySelector('.contact-add'), undefined, 'form closed again');
  await page.click('.contact-history tbody tr:nth-child(3) button:has-text("Remove")');
  await waitCalls(page, 'save_business_contacts', 3);
  assertEqual(
    (await callArgs(page, 'save_business_contacts'))[2].contacts.map((c) => c.email),
    ['ann@x.com', 'sp@x.com', 'long@x.com', 'nina@x.com'],
    'only the removed one is gone',
  );
  assertEqual((await callArgs(page, 'save_business_contacts'))[2].contacts[2].name, longName, 'the long name saved whole');
});

test('history: the 15 newest messages with contact names, Add Contact, and opening an attached PDF', async ({ open }) => {
  const pdf = await makePdf(1, 'Sent');
  const message = (n, extra = {}) => ({ id: `m${n}`, to: [`r${n}@x.com`], cc: [], subject: `Subject ${n}`, sentAt: 1_700_000_000 + n * 60, attachmentName: null, pdfPath: null, ...extra });
  const history = [
    ...Array.from({ length: 14 }, (_, i) => message(i + 1)),
    message(20, { to: ['Ann@x.com', ' ann@x.com ', 'zed@x.com'], cc: ['ANN@X.COM'], subject: 'Quarterly report with a long subject', attachmentName: 'Report.pdf', pdfPath: '/d/Report.pdf' }),
    message(19, { attachmentName: 'files.zip' }),
    message(0, { subject: 'oldest, left out' }),
    message(18, { attachmentName: 'Moved.pdf', pdfPath: '/d/Moved.pdf' }),
  ];
  const page = await open({
    config: {
      files: { '/d/Report.pdf': pdf },
      answers: { business_contacts: { value: [{ name: 'Ann Lee', email: 'ANN@x.com' }] }, sent_email_history: { value: history }, save_business_contacts: { value: null } },
    },
  });
  await waitStarted(page);
  await filesAndMail(page, 'History');
  await page.waitForSelector('.mail-history-dialog .sent-history-table');
  const subjects = await page.$$eval('.history-subject', (els) => els.map((e) => e.textContent));
  assertEqual(subjects.length, 15, 'fifteen shown');
  assertEqual(subjects.slice(0, 3), ['Quarterly report with a long subject', 'Subject 19', 'Subject 18'], 'newest first');
  assert(!subjects.includes('oldest, left out'), 'the oldest is left out');
  const first = await page.$$eval('.sent-history-table tbody tr:nth-child(1) .history-recipient', (els) => els.map((e) => e.textContent));
  assertEqual(first, ['Ann LeeAnn@x.com', 'zed@x.comAdd Contact'], 'one line per address, with the contact name');
  assertEqual(
    await page.$$eval('.sent-history-table tbody tr:nth-child(2) td:nth-child(4) *', (els) => els.map((e) => [e.className, e.getAttribute('title')])),
    [['history-attachment-label', 'files.zip']],
    'an attachment without a path is a label',
  );
  assertEqual(await page.textContent('.sent-history-table tbody tr:nth-child(4) td:nth-child(4)'), '—', 'no attachment');

  // The subject's tooltip shows on hover.
  await page.hover('.history-subject >> nth=0');
  await waitFor(page, () => document.querySelector('.history-tooltip')?.textContent === 'Quarterly report with a long subject', undefined, 'tooltip');

  // Add Contact opens the form with the address.
  await page.click('.history-add-contact');
  assertEqual([await page.inputValue('.contact-add input[type=text]'), await page.inputValue('.contact-add input[type=email]')], ['', 'zed@x.com'], 'form filled');
  await page.click('.contact-add button:has-text("Cancel")');

  // A PDF that moved: the question closes and the message says so.
  await page.click('.sent-history-table tbody tr:nth-child(3) .history-pdf-link');
  await page.waitForSelector('.history-open-confirm');
  assert(await page.evaluate(() => document.activeElement?.classList.contains('history-open-cancel')), 'Cancel has the focus');
  await page.click('.history-open-confirm button.primary');
  await waitFor(page, () => document.querySelector('.contact-history-message'), undefined, 'failure');
  assertEqual(await page.textContent('.contact-history-message'), 'The original PDF could not be opened. It may have moved or been deleted.', 'moved');
  assert(!(await page.$('.history-open-confirm')), 'question closed');

  await page.click('.sent-history-table tbody tr:nth-child(1) .history-pdf-link');
  await page.click('.history-open-confirm button.primary');
  await waitForTabs(page, 1);
  assert(!(await page.$('.mail-history-dialog')), 'history closed');
  assertEqual(await page.textContent('.tabs .tab .tab-name'), 'Report.pdf', 'opened as a tab');
});
