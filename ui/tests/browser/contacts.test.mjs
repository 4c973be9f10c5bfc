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
  // As the program answers them: each with the ref of the stored entry it was read from.
  const stored = [
    { name: 'Ann', email: 'ann@x.com', ref: 'r1' },
    { name: 'Spaced', email: 's p@x.com', ref: 'r2' },
    { name: 'Ann again', email: 'ANN@X.COM', ref: 'r3' },
    { name: longName, email: 'long@x.com', ref: 'r4' },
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
  assertEqual((await callArgs(page, 'save_business_contacts'))[1].contacts[1], { name: 'Spaced', email: 'sp@x.com' }, 'mended in place, no longer the stored entry');
  await waitFor(page, () => !document.querySelector('.contact-add'), undefined, 'form closed again');
  await page.click('.contact-history tbody tr:nth-child(3) button:has-text("Remove")');
  await waitCalls(page, 'save_business_contacts', 3);
  assertEqual(
    (await callArgs(page, 'save_business_contacts'))[2].contacts.map((c) => c.email),
    ['ann@x.com', 'sp@x.com', 'long@x.com', 'nina@x.com'],
    'only the removed one is gone',
  );
  assertEqual((await callArgs(page, 'save_business_contacts'))[2].contacts[2].name, longName, 'the long name saved whole');
  assertEqual(
    (await callArgs(page, 'save_business_contacts'))[2].contacts.map((c) => c.ref ?? null),
    ['r1', null, 'r4', null],
    'each kept contact goes back with its ref',
  );
});

test('contacts: a stored list that cannot be read is shown as such and cannot be saved over, in every mode', async ({ open }) => {
  const failure = "parse error at line 3, column 17: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"Jos\ufffd'";
  const page = await open({
    config: {
      answers: {
        business_contacts: { error: failure },
        sent_email_history: { value: [{ id: 'm', to: ['zed@x.com'], cc: [], subject: 'S', sentAt: 1_700_000_000, attachmentName: null, pdfPath: null }] },
        save_business_contacts: { value: null },
      },
    },
  });
  await waitStarted(page);
  await filesAndMail(page, 'Contact');
  await waitFor(page, () => document.querySelector('.contact-history-message'), undefined, 'the failure shown');
  assertEqual(await message(page), failure, "the reader's sentence");
  assertEqual(
    await page.textContent('.contact-table-scroll'),
    'The saved contacts could not be read, so they cannot be changed here. Repair the contacts file or move it away, then open Contact again.',
    'what to do, in place of an empty list',
  );
  const disabled = () => page.$$eval('.contact-actions button', (bs) => bs.map((b) => [b.textContent.trim(), b.disabled]));
  assertEqual(await disabled(), [['Add Contact', true], ['Import CSV', true], ['Export CSV', true]], 'nothing can change the list');
  await page.keyboard.press('Escape');
  await filesAndMail(page, 'History');
  await page.waitForSelector('.sent-history-table');
  assert(await page.$eval('.history-add-contact', (b) => b.disabled), 'History cannot add a contact either');
  assertEqual((await callArgs(page, 'save_business_contacts')).length, 0, 'nothing saved');
});

// Where each control stands in the open dialog: every named element must lie inside the dialog's
// box and inside the visible part of the table's scroll area, which must not scroll sideways.
function placement([scope, selectors]) {
  const dialog = document.querySelector(scope).getBoundingClientRect();
  const area = document.querySelector(`${scope} .contact-table-scroll, ${scope} .mail-history-scroll`);
  const seen = area.getBoundingClientRect();
  const out = { sideways: area.scrollWidth > area.clientWidth + 1, outside: [] };
  for (const selector of selectors) {
    for (const el of document.querySelectorAll(`${scope} ${selector}`)) {
      const r = el.getBoundingClientRect();
      const inside = (box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
      if (r.width === 0 || !inside(dialog) || !inside(seen)) out.outside.push(`${selector} "${el.textContent.trim()}" ${Math.round(r.left)}..${Math.round(r.right)}`);
    }
  }
  return out;
}

for (const [lang, viewport] of [['en', { width: 1320, height: 840 }], ['en', { width: 620, height: 700 }], ['th', { width: 1320, height: 840 }], ['th', { width: 620, height: 700 }]]) {
  test(`${lang} at ${viewport.width} px: long stored values are cut to fit, so Edit, Remove and every History column stay in the dialog`, async ({ open }) => {
    const name = 'N'.repeat(300);
    const address = 'a'.repeat(290) + '@example.com';
    const page = await open({
      search: lang === 'en' ? '' : `?lang=${lang}`,
      viewport,
      config: {
        answers: {
          business_contacts: { value: [{ name: 'Ann', email: 'ann@x.com', ref: 'r1' }, { name, email: address, ref: 'r2' }, { name: 'Bo', email: 'b'.repeat(300), ref: 'r3' }] },
          sent_email_history: {
            value: [
              { id: 'm1', to: [address, 'ann@x.com'], cc: ['c'.repeat(300) + '@x.com'], subject: 'S'.repeat(300), sentAt: 1_700_000_000, attachmentName: 'R.pdf', pdfPath: '/d/R.pdf' },
              { id: 'm2', to: ['zed@x.com'], cc: [], subject: 'พ'.repeat(300), sentAt: 1_700_000_060, attachmentName: null, pdfPath: null },
            ],
          },
        },
      },
    });
    await waitStarted(page);
    await page.click('[data-ribbon-tab="Files & Mail"]');
    await page.click('.ribbon-tool >> nth=5');
    await waitFor(page, () => document.querySelectorAll('.contact-history tbody tr').length === 3, undefined, 'contacts shown');
    const contacts = await page.evaluate(placement, ['.mail-contact-dialog', ['.contact-history th', '.contact-row-actions button']]);
    assertEqual(contacts, { sideways: false, outside: [] }, 'the contacts table fits');
    const cut = await page.$eval('.contact-history tbody tr:nth-child(2) td', (td) => td.scrollWidth > td.clientWidth);
    assert(cut, 'the long name is cut to fit its column');
    await page.keyboard.press('Escape');

    await page.click('.ribbon-tool >> nth=4');
    await page.waitForSelector('.sent-history-table');
    const history = await page.evaluate(placement, ['.mail-history-dialog', ['.sent-history-table th', '.history-add-contact', '.history-pdf-link', '.history-subject', '.history-time']]);
    assertEqual(history, { sideways: false, outside: [] }, 'the history table fits');
  });
}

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
