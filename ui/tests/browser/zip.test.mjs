import { assert, assertEqual, b64, calls, test, toastText, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makeEncryptedPdf, makePdf } from './fixtures.mjs';
import { callArgs, checkedZip, filesAndMail, sentBytes, waitCalls } from './mailHelpers.mjs';

const text = (s) => Buffer.from(s);

/** Opens the ZIP tool from the Home page's tool strip (ZipFile is among the tools behind "More"). */
async function openZipTool(page) {
  await page.click('.home-tools .overflow-card');
  await page.click('.more-popover [data-tool-id="packZip"]');
  await page.waitForSelector('.zip-workspace');
}

test('ZIP tool: picked files become entries in list order, named safely and uniquely, checked by unzip -t and zipinfo', async ({ open }) => {
  const inputs = [
    { path: '/a/report.pdf', name: 'report.pdf', size: 20 },
    { path: '/b/report.pdf', name: 'report.pdf', size: 20 },
    { path: '/c/Report.PDF', name: 'Report.PDF', size: 20 },
    { path: '/d/a:b?.png', name: 'a:b?.png', size: 20 },
    { path: '/e/photo.HEIC', name: 'photo.HEIC', size: 20 },
  ];
  const contents = ['first report', 'second report', 'third report', 'picture', 'photo'].map((s) => text(s.repeat(40)));
  const page = await open({
    config: {
      answers: {
        pick_zip_inputs: { sequence: [{ value: inputs.map((i) => i.path) }, { value: ['/a/report.pdf', '/x/notes.txt'] }] },
        zip_inputs: { sequence: [{ value: inputs }, { value: [inputs[0]] }] },
        read_zip_input: { sequence: contents.map((c) => ({ bytes: b64(c) })) },
        save_zip_as: { value: '/out/files.zip' },
        zip_share_status: { value: null },
      },
    },
  });
  await waitStarted(page);
  await openZipTool(page);
  assertEqual(await page.textContent('.zip-empty'), 'Drop PDF or image files here, or click Add Files.', 'empty list');
  await page.click('.zip-add');
  await waitFor(page, () => document.querySelectorAll('.zip-file-card').length === 5, undefined, 'five cards');
  assertEqual(await page.$$eval('.zip-file-name', (els) => els.map((e) => e.getAttribute('title'))), inputs.map((i) => i.name), 'names with their titles');
  assertEqual((await page.textContent('.zip-summary')).replace(/\s+/g, ' ').trim(), '5 files · 0 MB', 'footer');

  // Adding a path already listed adds nothing; a file the back-end left out is reported.
  await page.keyboard.press('Control+o');
  await waitFor(page, () => document.querySelector('.zip-error'), undefined, 'partial add reported');
  assertEqual(await page.textContent('.zip-error'), 'Some files could not be added. Choose PDF or image files.', 'message');
  assertEqual(await page.$$eval('.zip-file-card', (els) => els.length), 5, 'no duplicate');

  await page.keyboard.press('Control+s');
  await waitCalls(page, 'save_zip_as', 1);
  const [saved] = await callArgs(page, 'save_zip_as');
  assert(/^files_\d{14}\.zip$/.test(saved.name), `archive name ${saved.name}`);
  assertEqual((await callArgs(page, 'read_zip_input')).map((a) => a.path), inputs.map((i) => i.path), 'read one at a time, in list order');
  const zip = checkedZip(await sentBytes(page, 'save_zip_as'));
  assertEqual(zip.names, ['report.pdf', 'report (2).pdf', 'Report (3).PDF', 'a_b_.png', 'photo.HEIC'], 'entry names');
  assertEqual(zip.methods, Array(5).fill('deflated'), 'every entry deflated');
  zip.names.forEach((name, i) => assert(zip.contents[name].equals(contents[i]), `content of ${name}`));
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Saved: /out/files.zip', undefined, 'saved notice');
});

test('ZIP tool: the 100 MB list limit is checked before reading; the mail warning starts above 25,000,000 bytes', async ({ open }) => {
  const entry = (path, size) => ({ path, name: path.slice(1), size });
  const page = await open({
    config: {
      answers: {
        pick_zip_inputs: { sequence: [{ value: ['/a.pdf', '/b.pdf'] }, { value: ['/c.pdf'] }, { value: ['/d.pdf'] }] },
        zip_inputs: { sequence: [{ value: [entry('/a.pdf', 25_000_000)] }, { value: [entry('/c.pdf', 1)] }, { value: [entry('/d.pdf', 75_000_000)] }] },
        read_zip_input: { bytes: b64(text('x')) },
        zip_share_status: { value: null },
      },
    },
  });
  await waitStarted(page);
  await openZipTool(page);
  await page.click('.zip-add');
  await waitFor(page, () => document.querySelectorAll('.zip-file-card').length === 1, undefined, 'one card');
  assert(!(await page.$('.zip-warning')), 'no warning at 25,000,000 bytes');
  await page.click('.zip-add');
  await waitFor(page, () => document.querySelector('.zip-warning'), undefined, 'warning above 25,000,000 bytes');
  assertEqual((await page.textContent('.zip-warning strong')).trim(), 'Large email attachment', 'warning title');
  await page.click('.zip-add');
  await waitFor(page, () => document.querySelectorAll('.zip-file-card').length === 3, undefined, 'three cards');
  await page.click('.zip-footer button:has-text("Save ZIP")');
  await waitFor(page, () => document.querySelector('.zip-error'), undefined, 'refused');
  assertEqual(await page.textContent('.zip-error'), 'Choose up to 100 MB of input files per ZIP.', 'limit message');
  assertEqual((await calls(page, 'read_zip_input')).length, 0, 'nothing read');
  assertEqual((await calls(page, 'save_zip_as')).length, 0, 'nothing saved');
  // Removing one byte's worth brings the list to exactly 100,000,000 bytes, which builds.
  await page.click('.zip-file-card:nth-child(2) .zip-remove');
  assert(!(await page.$('.zip-error')), 'a change of the list clears the error');
  await page.click('.zip-footer button:has-text("Save ZIP")');
  await waitCalls(page, 'save_zip_as', 1, 'a list of exactly 100,000,000 bytes is saved');
});

test('ZIP tool: a ZIP of 20,000,001 bytes cannot be mailed but can be saved; 20,000,000 bytes go to the composer and are sent', async ({ open }) => {
  const page = await open({
    config: {
      answers: {
        save_zip_as: { value: null },
        zip_share_status: { value: null },
        email_config: { value: { host: 'h', port: 465, security: 'TLS', username: '', from: 'me@x.com', senderName: '', imap: { enabled: false, host: '', port: 0, username: '', mailbox: '' } } },
        email_recipients: { value: [] },
        send_pdf_email: { value: null },
      },
    },
  });
  await waitStarted(page);
  await openZipTool(page);
  // Random bytes do not compress: the archive is the file plus its headers. Its exact size is
  // measured by saving, and the file adjusted until the archive holds 20,000,001 bytes. The file is
  // made in the page and handed to the tool's file field as the user's choice would be.
  let size = 19_999_800;
  const choose = (n) =>
    page.evaluate((count) => {
      const out = new Uint8Array(count);
      let x = 2463534242;
      for (let i = 0; i < count; i++) {
        x ^= x << 13;
        x ^= x >>> 17;
        x ^= x << 5;
        out[i] = x & 255;
      }
      const input = document.querySelector('input[aria-label="Add ZIP input files"]');
      const transfer = new DataTransfer();
      transfer.items.add(new File([out], 'noise.png', { type: 'image/png' }));
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }, n);
  let saves = 0;
  const archiveOf = async (n) => {
    await choose(n);
    await page.click('.zip-footer button:has-text("Save ZIP")');
    await waitCalls(page, 'save_zip_as', ++saves);
    const bytes = (await callArgs(page, 'save_zip_as'))[saves - 1].bytes.$bytes;
    await page.click('.zip-footer button:has-text("Clear List")');
    return bytes;
  };
  let archive = 0;
  for (let attempt = 0; attempt < 4 && archive !== 20_000_001; attempt++) {
    archive = await archiveOf(size);
    if (archive !== 20_000_001) size += 20_000_001 - archive;
  }
  assertEqual(archive, 20_000_001, 'a list whose ZIP holds 20,000,001 bytes is saved');
  await choose(size);
  await page.click('.zip-footer button:has-text("Send Email")');
  await waitFor(page, () => document.querySelector('.zip-error'), undefined, 'mail refused');
  assertEqual(
    await page.textContent('.zip-error'),
    'This ZIP exceeds the 20 MB sending limit. Email services also limit message size. Use Create Share Link.',
    'refusal',
  );
  assert(!(await page.$('.email-composer')), 'no composer');

  await page.click('.zip-footer button:has-text("Clear List")');
  await choose(size - 1);
  await page.click('.zip-footer button:has-text("Send Email")');
  await page.waitForSelector('.email-composer');
  const attachmentName = await page.textContent('.email-attachment-name');
  assert(/^files_\d{14}\.zip$/.test(attachmentName), `attachment line ${attachmentName}`);
  await page.fill('.recipient-to input', 'ann@x.com');
  await page.click('.email-send:not([disabled])');
  await waitCalls(page, 'send_pdf_email', 1);
  const [sent] = await callArgs(page, 'send_pdf_email');
  assertEqual([sent.filename, sent.pdf.$bytes, sent.pdf.head.slice(0, 4), sent.pdfPath], [attachmentName, 20_000_000, 'PK\u0003\u0004', null], 'the ZIP is sent');
  await waitFor(page, () => document.querySelector('.email-success-toast')?.textContent.includes('Email sent successfully.'), undefined, 'outcome notice');
  assert(!(await page.$('.email-composer')), 'composer closed');
});

test('Pack ZIP: the document as the single entry, named by the tab; a password-protected document stays protected', async ({ open }) => {
  const [plain, secret] = await Promise.all([makePdf(2, 'Pack'), makeEncryptedPdf('opensesame', 1)]);
  const page = await open({
    config: {
      files: { '/d/Scan.PDF': plain, '/d/.pdf': plain, '/d/secret.pdf': secret },
      answers: { take_pending_pdf_paths: { value: ['/d/Scan.PDF', '/d/.pdf'] }, save_zip_as: { sequence: [{ value: '/out/Scan.zip' }, { value: null }, { value: '/out/secret.zip' }] } },
    },
  });
  await waitStarted(page);
  await waitForTabs(page, 2);
  await page.click('.tabs .tab >> nth=0');
  await filesAndMail(page, 'Pack ZIP');
  await waitCalls(page, 'save_zip_as', 1);
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Saved: /out/Scan.zip', undefined, 'saved');
  let zip = checkedZip(await sentBytes(page, 'save_zip_as', 0));
  assertEqual([(await callArgs(page, 'save_zip_as'))[0].name, zip.names, zip.methods], ['Scan.zip', ['Scan.pdf'], ['deflated']], 'Scan.PDF');
  assert(zip.contents['Scan.pdf'].equals(Buffer.from(plain)), 'the document unchanged');

  await page.click('.tabs .tab >> nth=1');
  await page.click('.ribbon-tool[title="Pack ZIP"]');
  await waitCalls(page, 'save_zip_as', 2);
  zip = checkedZip(await sentBytes(page, 'save_zip_as', 1));
  assertEqual([(await callArgs(page, 'save_zip_as'))[1].name, zip.names], ['document.zip', ['document.pdf']], 'a tab named .pdf');
  assertEqual(await toastText(page), 'Saved: /out/Scan.zip', 'a cancelled dialog announces nothing new');

  await page.evaluate(() => window.__stub.emit('zarvo-pdf-open-files', ['/d/secret.pdf']));
  await page.waitForSelector('.password-open-dialog');
  await page.fill('.password-open-dialog input[type=password]', 'opensesame');
  await page.keyboard.press('Enter');
  await waitForTabs(page, 3);
  await page.click('.ribbon-tool[title="Pack ZIP"]');
  await waitCalls(page, 'save_zip_as', 3);
  zip = checkedZip(await sentBytes(page, 'save_zip_as', 2));
  const packed = zip.contents['secret.pdf'].toString('latin1');
  assert(packed.startsWith('%PDF-') && packed.includes('/Encrypt'), 'the packed PDF is encrypted again');
});

test('ZIP tool outside the desktop shell: Add Files opens the labelled file field; names off the input pattern are refused, browser files are not de-duplicated', async ({ open }) => {
  const page = await open({ shell: false });
  await waitStarted(page);
  await openZipTool(page);
  const field = 'input[type=file][aria-label="Add ZIP input files"]';
  assertEqual(await page.getAttribute(field, 'accept'), '.pdf,image/*', 'accepted types');
  const chooser = page.waitForEvent('filechooser');
  await page.click('.zip-add');
  const picked = await chooser;
  assert(picked.isMultiple(), 'several files at once');
  await picked.setFiles([
    { name: 'a.pdf', mimeType: 'application/pdf', buffer: text('%PDF-1.4 a') },
    { name: 'notes.txt', mimeType: 'text/plain', buffer: text('notes') },
    { name: 'scan.TIFF', mimeType: 'image/tiff', buffer: text('tiff bytes') },
  ]);
  await waitFor(page, () => document.querySelectorAll('.zip-file-card').length === 2, undefined, 'two cards');
  assertEqual(await page.textContent('.zip-error'), 'Choose PDF or image files.', 'refusal');
  assertEqual(await page.$$eval('.zip-file-name', (els) => els.map((e) => e.textContent)), ['a.pdf', 'scan.TIFF'], 'accepted names in order');
  // The field was emptied, so the same file can be chosen again; it is listed twice.
  assertEqual(await page.$eval(field, (e) => e.files.length), 0, 'field emptied');
  await page.setInputFiles(field, { name: 'a.pdf', mimeType: 'application/pdf', buffer: text('%PDF-1.4 a') });
  await waitFor(page, () => document.querySelectorAll('.zip-file-card').length === 3, undefined, 'three cards');
  assert(!(await page.$('.zip-error')), 'a list change clears the error');
  assertEqual(page.errors, [], 'page errors');
});
