// A file protected with an owner password only opens without a prompt; every PDF the program makes
// from it (the page tools, the export screen, Pack ZIP, a share upload, a mail attachment) is
// protected again as it was: AES-256, no user password, the same permissions. Compress's
// "no further reduction" saves the file exactly as it came.

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assert, assertEqual, test, waitFor } from './harness.mjs';
import { checkedZip, filesAndMail, sentBytes as sentBytesOf, waitCalls } from './mailHelpers.mjs';
import { onFile, openTool, pageTexts, sentBytes, sentFiles, shown, waitIdle } from './pageToolsHelpers.mjs';
import { makeTextPdf, qpdfEncrypt, qpdfEncryption } from './viewerFixtures.mjs';

const RESTRICTIONS = ['--print=none', '--extract=n'];
const LINK = 'https://files.example.com/zarvo-zip-share.php?download=' + 'd'.repeat(64);

/** The bytes protected by qpdf with an owner password only, every stream uncompressed and no object streams. */
function ownerProtectedUncompressed(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'zarvo-protection-test-'));
  try {
    writeFileSync(join(dir, 'in.pdf'), bytes);
    execFileSync('qpdf', ['--stream-data=uncompress', '--object-streams=disable', '--encrypt', '', 'OWNER', '256', ...RESTRICTIONS, '--', join(dir, 'in.pdf'), join(dir, 'out.pdf')]);
    return readFileSync(join(dir, 'out.pdf'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Switches the tools host to another tool by its navigation button. */
async function switchTool(page, label, id) {
  await page.click(`.zarvo-tools-nav > button:text-is("${label}")`);
  await page.waitForSelector(`.merge-workspace [data-tool-screen="${id}"]:not([hidden])`);
}

/** The encryption of an output as qpdf shows it, with the failures of the protection rule. */
function protectionFaults(bytes, granted) {
  const shown = qpdfEncryption(bytes);
  const faults = [];
  if (shown.status !== 0) faults.push(`qpdf --show-encryption failed: ${shown.lines.join(' / ')}`);
  if (shown.lines.includes('File is not encrypted')) faults.push('not encrypted');
  for (const line of ['R = 6', 'User password = ', 'stream encryption method: AESv3', 'string encryption method: AESv3', 'file encryption method: AESv3']) {
    if (!shown.lines.includes(line)) faults.push(`no "${line}"`);
  }
  if (JSON.stringify(shown.permissions) !== JSON.stringify(granted)) faults.push(`permissions ${JSON.stringify(shown.permissions)}`);
  return faults;
}

test('owner password: split, merge, compress, reorder, PDF/A, Lock, Pack ZIP, share and mail keep the protection; an unshrinkable file is saved as it came', async ({ browser, origin }) => {
  const owner = qpdfEncrypt(await makeTextPdf([['Owner one'], ['Owner two']]), '', 'OWNER', RESTRICTIONS);
  const plain = await makeTextPdf([['Plain one']]);
  // Uncompressed streams and no object streams: this one does get smaller.
  const lines = Array.from({ length: 12 }, (_, i) => `Loose line ${i + 1} with enough text to be worth deflating`);
  const loose = ownerProtectedUncompressed(await makeTextPdf([lines]));
  const granted = qpdfEncryption(owner).permissions;
  assert(granted.includes('print low resolution: not allowed') && granted.includes('extract for any purpose: not allowed') && granted.includes('modify annotations: allowed'), `the fixture's permissions: ${granted}`);
  assertEqual(qpdfEncryption(loose).permissions, granted, 'both fixtures grant the same');
  const page = await openTool(browser, origin, {
    files: { '/o/owner.pdf': owner, '/o/plain.pdf': plain, '/o/loose.pdf': loose },
    answers: {
      save_split_pdfs: { value: '/out/folder' },
      save_pdf_as: { value: '/out/file.pdf' },
      save_zip_as: { value: '/out/owner.zip' },
      pdfa_available: { value: true },
      convert_pdfa: { error: 'convert_pdfa must not be called for a protected file' },
      pdf_share_status: { value: { url: 'https://files.example.com/zarvo-zip-share.php', pdf: true } },
      create_pdf_share: { value: LINK },
      email_config: { value: { host: 'h', port: 465, security: 'TLS', username: '', from: 'me@x.com', senderName: '', imap: { enabled: false, host: '', port: 0, username: '', mailbox: '' } } },
      email_recipients: { value: [] },
      send_pdf_email: { value: null },
    },
    document: '/o/owner.pdf',
    tool: 'split',
  });
  assert(!(await page.$('.password-open-dialog')), 'no prompt for an owner password');
  const outputs = [];

  await waitFor(page, (s) => document.querySelectorAll(`${s} .split-page`).length === 2, shown, 'split loaded');
  await page.click(`${shown} .split-mode input[value="every"]`);
  await page.click(`${shown} .merge-save`);
  for (const part of await sentFiles(page, 'save_split_pdfs', 0)) outputs.push({ path: `split ${part.name}`, bytes: part.bytes, texts: 1 });
  await waitIdle(page);

  // Merge: a plain file, the document (through the dialog's path of the current document) and a
  // protected file read from disk.
  await switchTool(page, 'Merge', 'merge');
  await page.evaluate(() => window.__stub.setAnswer('pick_pdf_paths', { value: ['/o/plain.pdf', '/o/owner.pdf', '/o/loose.pdf'] }));
  await page.click(`${shown} .tool-pick`);
  await waitFor(page, (s) => document.querySelectorAll(`${s} .merge-file`).length === 3, shown, 'three files listed');
  await waitIdle(page);
  await page.click(`${shown} .merge-save`);
  outputs.push({ path: 'merge', bytes: await sentBytes(page, 'save_pdf_as', 0), texts: 4 });
  await waitIdle(page);
  // A merge of a protected file from disk with a plain one is protected too.
  await page.click(`${shown} .merge-file >> nth=1 >> button[title="Remove file"]`);
  await waitFor(page, (s) => document.querySelectorAll(`${s} .merge-file`).length === 2, shown, 'the document removed');
  await page.click(`${shown} .merge-save`);
  outputs.push({ path: 'merge of a file from disk', bytes: await sentBytes(page, 'save_pdf_as', 1), texts: 2 });
  await waitIdle(page);

  await switchTool(page, 'Compress PDF', 'compress');
  await waitFor(page, (s) => document.querySelectorAll(`${s} .compress-card`).length === 1, shown, 'the document listed');
  await waitIdle(page);
  await page.evaluate(() => window.__stub.setAnswer('pick_pdf_paths', { value: ['/o/loose.pdf'] }));
  await page.click(`${shown} .tool-pick`);
  await waitFor(page, (s) => document.querySelectorAll(`${s} .compress-card`).length === 2, shown, 'the file from disk listed');
  await waitIdle(page);
  await page.click(`${shown} .compress-start`);
  await waitFor(page, (s) => [...document.querySelectorAll(`${s} .compress-state`)].every((e) => /done|unchanged/.test(e.className)), shown, 'compressed');
  await waitIdle(page);
  const states = await page.$$eval(`${shown} .compress-state`, (els) => els.map((e) => (e.className.includes('unchanged') ? 'unchanged' : 'done')));
  assertEqual(states, ['unchanged', 'done'], 'the document cannot shrink, the loose file does');
  await page.click(`${shown} .compress-save`);
  const compressed = await sentFiles(page, 'save_split_pdfs', 1);
  assertEqual(compressed.map((f) => f.name), ['owner-compressed.pdf', 'loose-compressed.pdf'], 'compressed names');
  assert(compressed[0].bytes.equals(Buffer.from(owner)), 'no further reduction: the document exactly as it came');
  assert(compressed[1].bytes.length < loose.length, `the loose file is smaller (${compressed[1].bytes.length} < ${loose.length})`);
  outputs.push({ path: 'compress (smaller)', bytes: compressed[1].bytes, texts: 1 });
  await waitIdle(page);

  await switchTool(page, 'Reorder', 'reorder');
  await waitFor(page, (s) => document.querySelectorAll(`${s} .reorder-card`).length === 2, shown, 'reorder loaded');
  await page.click(`${shown} .merge-save`);
  outputs.push({ path: 'reorder', bytes: await sentBytes(page, 'save_pdf_as', 2), texts: 2 });
  await waitIdle(page);

  // PDF/A cannot be encrypted: the protected document is refused rather than converted unprotected.
  await page.click('.converter-button');
  await page.click('.converter-menu .converter-group:nth-of-type(2) button:nth-of-type(5)');
  await page.waitForSelector('.tool-screen:not([hidden]) .export-screen');
  await waitFor(page, () => document.querySelectorAll('.tool-screen:not([hidden]) .export-card:not(.waiting)').length === 1, undefined, 'the document listed for PDF/A');
  await waitFor(page, () => !document.querySelector('.tool-screen:not([hidden]) .export-run').disabled, undefined, 'PDF/A available');
  await page.click('.tool-screen:not([hidden]) .export-run');
  await waitFor(page, () => document.querySelector('.tool-screen:not([hidden]) .export-card[data-state=error]'), undefined, 'refused');
  assertEqual(await page.textContent('.tool-screen:not([hidden]) .export-card .export-state.error'), 'PDF/A cannot be encrypted. Use a regular PDF.', 'the refusal');
  assertEqual(await page.evaluate(() => window.__stub.invokes('convert_pdfa').length), 0, 'nothing converted');
  await waitIdle(page);

  // Lock protects with the password typed and grants nothing, whatever the document granted.
  await switchTool(page, 'Lock PDF', 'lock');
  await waitFor(page, () => document.querySelectorAll('.tool-screen:not([hidden]) .export-card:not(.waiting)').length === 1, undefined, 'the document listed for Lock');
  await page.fill('.tool-screen:not([hidden]) .export-lock input >> nth=0', 'lock-pw');
  await page.fill('.tool-screen:not([hidden]) .export-lock input >> nth=1', 'lock-pw');
  await page.click('.tool-screen:not([hidden]) .export-run');
  const locked = await sentBytes(page, 'save_pdf_as', 3);
  await waitIdle(page);
  const lockedShown = onFile(locked, (file) => spawnSync('qpdf', ['--show-encryption', '--password=lock-pw', file], { encoding: 'utf8' }).stdout.split('\n'));
  for (const line of ['R = 6', 'P = -3904', 'Supplied password is user password', 'file encryption method: AESv3']) assert(lockedShown.includes(line), `locked: no "${line}" in ${lockedShown.join(' / ')}`);
  assertEqual(pageTexts(locked, 'lock-pw'), ['Owner one', 'Owner two'], 'the locked file opens with its password');

  // Back to the document: Pack ZIP, a share link and a mail attachment.
  await page.click('.tool-screen:not([hidden]) .tool-back-button');
  await page.waitForSelector('.merge-workspace', { state: 'hidden' }).catch(() => {});
  await filesAndMail(page, 'Pack ZIP');
  await waitCalls(page, 'save_zip_as', 1);
  const zip = checkedZip(await sentBytesOf(page, 'save_zip_as', 0));
  assertEqual(zip.names, ['owner.pdf'], 'one entry');
  outputs.push({ path: 'Pack ZIP entry', bytes: zip.contents['owner.pdf'], texts: 2 });
  await waitFor(page, () => document.querySelector('.toast-text')?.textContent === 'Saved: /out/owner.zip', undefined, 'ZIP saved');

  await page.click('.ribbon-tool[title="Create Share Link"]');
  await page.waitForSelector('.pdf-share-dialog');
  await page.click('.pdf-share-dialog button[type=submit]');
  await page.waitForSelector('.pdf-share-link');
  await waitCalls(page, 'create_pdf_share', 1);
  outputs.push({ path: 'share upload', bytes: await sentBytesOf(page, 'create_pdf_share', 0), texts: 2 });
  await page.click('.pdf-share-dialog button:has-text("Done")');

  await page.click('.ribbon-tool[title="Send Email"]');
  await page.waitForSelector('.email-composer');
  await page.fill('.recipient-to input', 'ann@x.com');
  await waitFor(page, () => !document.querySelector('.email-send').disabled, undefined, 'ready to send');
  await page.click('.email-send');
  await waitCalls(page, 'send_pdf_email', 1);
  outputs.push({ path: 'mail attachment', bytes: await sentBytesOf(page, 'send_pdf_email', 0), texts: 2 });

  const expected = ['split owner-page-1.pdf', 'split owner-page-2.pdf', 'merge', 'merge of a file from disk', 'compress (smaller)', 'reorder', 'Pack ZIP entry', 'share upload', 'mail attachment'];
  assertEqual(outputs.map((o) => o.path), expected, 'every output path ran');
  const faults = outputs.flatMap(({ path, bytes, texts }) => {
    const found = protectionFaults(bytes, granted);
    // Each output still opens without a password and holds its pages.
    if (found.length === 0 && pageTexts(bytes).length !== texts) found.push(`${pageTexts(bytes).length} pages, not ${texts}`);
    return found.map((f) => `${path}: ${f}`);
  });
  assertEqual(faults, [], 'every output protected as the original');
  assertEqual(page.errors, [], 'no page errors');
});
