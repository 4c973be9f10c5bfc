import { assert, assertEqual, b64, test, toastText, waitFor, waitForTabs, waitStarted } from './harness.mjs';
import { makePdf } from './fixtures.mjs';
import { callArgs, filesAndMail, foreignHtml, PNG_1X1, sentBytes, waitCalls } from './mailHelpers.mjs';

const CONFIG = {
  host: 'smtp.example.com',
  port: 587,
  security: 'STARTTLS',
  username: 'me',
  from: 'me@x.com',
  senderName: ' Me ',
  imap: { enabled: true, host: 'imap.example.com', port: 993, username: 'me', mailbox: 'Sent' },
};
const SUGGESTIONS = [
  { email: 'ann@x.com', name: 'Ann Lee' },
  { email: 'bob@y.com', name: null },
  { email: 'cy@z.com', name: '' },
];

async function openComposer(page) {
  await filesAndMail(page, 'Send Email');
  await page.waitForSelector('.email-composer');
}

const inputValue = (page, selector) => page.$eval(selector, (e) => e.value);

test('composer: suggestions, To and CC texts, chips, signature with its image, and the draft that is sent', async ({ open }) => {
  const pdf = await makePdf(2, 'Mail');
  const signatures = [
    { id: 's1', name: 'Work', text: 'Best\nAnn', image: { mime: 'image/png', data: PNG_1X1 }, imageOffset: 4 },
    { id: 's2', name: 'Plain', text: 'Plain sig' },
  ];
  const page = await open({
    config: {
      files: { '/d/Report.pdf': pdf },
      storage: { 'zarvo-email-signatures': JSON.stringify(signatures) },
      answers: {
        take_pending_pdf_paths: { value: ['/d/Report.pdf'] },
        email_config: { value: CONFIG },
        email_recipients: { value: SUGGESTIONS },
        send_pdf_email: { sequence: [{ error: 'SMTP server rejected the request (550). Check the sender, recipients and attachment limit.' }, { value: true }] },
      },
    },
  });
  await waitStarted(page);
  await waitForTabs(page, 1);
  await openComposer(page);
  await waitFor(page, () => document.querySelector('.email-composer input[readonly]')?.value === 'Me <me@x.com>', undefined, 'From line');
  assert(await page.evaluate(() => !!document.activeElement?.closest('.recipient-to')), 'To focused');
  assertEqual(await inputValue(page, '.email-field:has-text("Subject") input'), 'Send File : Report.pdf', 'subject');
  assertEqual(await page.textContent('.email-attachment-name'), 'Report.pdf', 'attachment line');

  // A query after the last separator; Arrow Down and Enter pick into the To text.
  await page.keyboard.type('a@x.com, b');
  await waitFor(page, () => document.querySelectorAll('.recipient-to [role=option]').length === 1, undefined, 'one match for b');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assertEqual(await inputValue(page, '.recipient-to input'), 'a@x.com, bob@y.com', 'picked into To');
  assert(!(await page.$('.recipient-to [role=option]')), 'the list closes after a pick in To');
  // Arrow Up wraps to the last entry; Escape closes the list and leaves the dialog open.
  await page.fill('.recipient-to input', '');
  await page.keyboard.press('ArrowUp');
  assertEqual(await page.$eval('.recipient-to [aria-selected=true]', (e) => e.textContent), 'cy@z.com', 'wrapped to the last');
  await page.keyboard.press('Escape');
  assert(!(await page.$('.recipient-to [role=option]')) && (await page.$('.email-composer')), 'list closed, dialog open');
  await page.fill('.recipient-to input', 'a@x.com; bob@y.com,, ');
  await page.keyboard.press('Escape');

  // CC: a whole address becomes a chip on ","; a suggestion picked in CC becomes a chip and the list stays.
  await page.click('.recipient-cc input');
  await page.keyboard.type('ANN@X.COM,');
  assertEqual(await page.$$eval('.recipient-chip', (els) => els.map((e) => e.textContent)), ['ANN@X.COM'], 'chip made');
  assertEqual(await page.$$eval('.recipient-cc [role=option]', (els) => els.map((e) => e.textContent)), ['bob@y.com', 'cy@z.com'], 'chipped address left out');
  await page.keyboard.type('cy');
  await page.click('.recipient-cc [role=option]');
  assertEqual(await page.$$eval('.recipient-chip', (els) => els.map((e) => e.textContent)), ['ANN@X.COM', 'cy@z.com'], 'picked as a chip');
  assert(await page.$('.recipient-cc [role=option]'), 'the CC list stays open');
  await page.click('.recipient-chip:nth-child(2) button');
  await page.fill('.recipient-cc input', 'ann@x.com, c@x.com');

  // Signature: the first is chosen; its preview shows the image between its texts.
  assertEqual(await inputValue(page, '.email-field:has-text("Signature") select'), 's1', 'first signature chosen');
  assertEqual(await page.$eval('.email-signature-preview', (e) => [e.children[0].textContent, e.children[1].tagName, e.children[2].textContent]), ['Best', 'IMG', '\nAnn'], 'preview');

  // Body: typed text made bold through the toolbar; a pasted text arrives plain.
  await page.click('.email-composer-body');
  await page.keyboard.type('Hello <world> & co');
  await page.keyboard.press('Control+a');
  await page.click('.email-composer-tools button[title="Bold"]');
  await page.click('.email-composer-body');
  await page.keyboard.press('End');
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/html', '<img src=x onerror="window.__pasted=1"><i>rich</i>');
    data.setData('text/plain', ' plain');
    document.querySelector('.email-composer-body').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });

  // A refused send keeps the composer open with the server's text; the second succeeds.
  await page.click('.email-send');
  await waitFor(page, () => document.querySelector('.email-preview-notice')?.textContent.includes('(550)'), undefined, 'refusal shown');
  await page.click('.email-send');
  await waitCalls(page, 'send_pdf_email', 2);
  const sent = (await callArgs(page, 'send_pdf_email'))[1];
  const { draft } = sent;
  assertEqual([draft.to, draft.cc, draft.subject], [['a@x.com', 'bob@y.com'], ['ann@x.com', 'c@x.com'], 'Send File : Report.pdf'], 'recipients and subject');
  assert(draft.html.startsWith('<b>Hello &lt;world&gt; &amp; co plain</b><br><div>'), `body html: ${draft.html}`);
  assert(draft.html.endsWith('<br><div>Best<!--zarvo-signature-image--><br>Ann</div>'), `signature html: ${draft.html}`);
  assertEqual(draft.plain, 'Hello <world> & co plain\n\nBest\nAnn', 'plain text');
  assertEqual([draft.signatureImage.mime, draft.signatureImage.bytes.head.slice(1, 4)], ['image/png', 'PNG'], 'signature image');
  assertEqual([sent.filename, sent.pdfPath], ['Report.pdf', '/d/Report.pdf'], 'file name and path');
  assert((await sentBytes(page, 'send_pdf_email', 1)).equals(Buffer.from(pdf)), 'the document is attached unchanged');
  assert(!(await page.evaluate(() => window.__pasted)), 'pasted HTML never ran');

  await waitFor(page, () => !document.querySelector('.email-composer'), undefined, 'composer closed');
  assertEqual(await page.textContent('.email-success-toast .toast-text'), 'Email sent and a copy saved to Sent.', 'outcome notice');
  await page.click('.email-success-toast button');
  assert(!(await page.$('.email-success-toast')), 'OK closes the notice');
  assertEqual(await toastText(page), '', 'no other notice');
});

test('composer: a stored address padded with blanks is offered and picked as its address, never as blanks', async ({ open }) => {
  const pdf = await makePdf(1, 'Padded');
  // Past the 524,288 characters a text field holds: blanks alone would fill the field.
  const pad = ' '.repeat(600_000);
  const page = await open({
    config: {
      files: { '/d/a.pdf': pdf },
      answers: {
        take_pending_pdf_paths: { value: ['/d/a.pdf'] },
        email_config: { value: CONFIG },
        email_recipients: { value: [{ email: `${pad}pad@x.com${pad}`, name: null }, { email: 'long@x.com', name: 'N'.repeat(5000) }, { email: '   ', name: null }] },
      },
    },
  });
  await waitStarted(page);
  await waitForTabs(page, 1);
  await openComposer(page);
  await page.click('.recipient-to input');
  await waitFor(page, () => document.querySelectorAll('.recipient-to [role=option]').length === 2, undefined, 'two suggestions, none of blanks only');
  const shown = await page.$$eval('.recipient-to [role=option]', (els) => els.map((e) => e.textContent));
  assertEqual(shown[0], 'pad@x.com', 'the address shown without its blanks');
  assert(shown[1].length < 300 && shown[1].startsWith('NNN') && shown[1].endsWith('… <long@x.com>'), `a long name is cut in the display: ${shown[1].length} characters`);
  await page.keyboard.type('a@x.com, pad');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assertEqual(await inputValue(page, '.recipient-to input'), 'a@x.com, pad@x.com', 'picked into To as the address');
  await page.click('.recipient-cc input');
  await page.click('.recipient-cc [role=option] >> nth=0');
  assertEqual(await page.$$eval('.recipient-chip', (els) => els.map((e) => e.textContent)), ['pad@x.com'], 'picked into CC as the address');
});

test('composer: without a sender address the set-up notice shows and nothing can be sent; Escape closes it', async ({ open }) => {
  const pdf = await makePdf(1, 'NoSender');
  const page = await open({
    config: {
      files: { '/d/a.pdf': pdf },
      answers: { take_pending_pdf_paths: { value: ['/d/a.pdf'] }, email_config: { value: { ...CONFIG, from: '' } }, email_recipients: { error: 'broken' } },
    },
  });
  await waitStarted(page);
  await waitForTabs(page, 1);
  await openComposer(page);
  await waitFor(page, () => document.querySelector('.email-preview-notice')?.textContent === 'Set up your sender in Settings > Email Config.', undefined, 'set-up notice');
  await page.fill('.recipient-to input', 'ann@x.com');
  assert(await page.isDisabled('.email-send'), 'Send stays disabled');
  assert(!(await page.$('.recipient-toggle')), 'no suggestions after a failure');
  assert(!(await page.$('.email-field:has-text("Signature")')), 'no signature choice without signatures');
  await page.keyboard.press('Escape');
  await waitFor(page, () => !document.querySelector('.email-composer'), undefined, 'closed by Escape');
});

// Vectors that must not survive in the HTML of a message, and formatting that must.
const XSS_CORPUS = [
  '<img src=x onerror=alert(1)>',
  '<script>alert(1)</script>text',
  '<svg onload=alert(1)><a xlink:href="javascript:alert(1)">x</a></svg>',
  '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>',
  '<a href="javascript:alert(1)">j</a>',
  '<a href=" javascript:alert(1)">j</a>',
  '<a href="jav&#x09;ascript:alert(1)">j</a>',
  '<a href="data:text/html,<script>alert(1)</script>">d</a>',
  '<a href="https://ok.example/" onclick="alert(1)" target="_blank" style="color:red">ok</a>',
  '<div style="background:url(javascript:alert(1)); text-align: center">c</div>',
  '<p style="text-align:right;behavior:url(x.htc)">r</p>',
  '<span style="position:fixed;top:0">s</span>',
  '<font size="7" face="x" color="red">f</font><font size="2">g</font>',
  '<iframe src="https://evil.example"></iframe><object data=x></object><embed src=x>',
  '<form action="https://evil.example"><input name=a><button>b</button></form>',
  '<!--<img src=x onerror=alert(1)>-->after',
  '<![CDATA[<img src=x onerror=alert(1)>]]>',
  '<noscript><p title="</noscript><img src=x onerror=alert(1)>">',
  '<textarea><img src=x onerror=alert(1)></textarea>',
  '<template><img src=x onerror=alert(1)></template>t',
  '<link rel=stylesheet href=x><meta charset=x><title>t</title>',
  '<div id="x" class="y" data-a="b" contenteditable="true" dir="rtl" lang="en">attrs</div>',
  '<b onmouseover=alert(1)>bold</b><i>it</i><u>un</u><strong>st</strong><em>em</em>',
  '<ul><li>one</li></ul><ol><li>two</li></ol><br>',
  '<table><tr><td onclick=alert(1)>cell</td></tr></table>',
  '<a href="https://x.example/?a=1&b=&quot;2&quot;">q</a>',
  '<style>*{display:none}</style><p>visible</p>',
  '<select><option><img src=x onerror=alert(1)></option></select>',
  '<xmp><img src=x onerror=alert(1)></xmp>',
  '<div align="center" onfocus=alert(1) tabindex=1 autofocus>a</div>',
];

test('composer: an XSS corpus through the body leaves only the kept elements and attributes, checked with html5lib', async ({ open }) => {
  const pdf = await makePdf(1, 'Xss');
  const page = await open({
    config: {
      files: { '/d/x.pdf': pdf },
      answers: {
        take_pending_pdf_paths: { value: ['/d/x.pdf'] },
        email_config: { value: CONFIG },
        email_recipients: { value: [] },
        send_pdf_email: { error: 'held for the test' },
      },
    },
  });
  await page.addInitScript(() => {
    window.alert = () => {};
  });
  await waitStarted(page);
  await waitForTabs(page, 1);
  await openComposer(page);
  await waitFor(page, () => document.querySelector('.email-composer input[readonly]')?.value !== '', undefined, 'sender loaded');
  await page.fill('.recipient-to input', 'ann@x.com');
  // The corpus stands in the live editor, where some vectors hide or cover the page: the send
  // button is pressed from a script, and the body emptied again after each send.
  for (let i = 0; i < XSS_CORPUS.length; i++) {
    await page.evaluate((html) => {
      document.querySelector('.email-composer-body').innerHTML = html;
      document.querySelector('.email-send').click();
    }, XSS_CORPUS[i]);
    await waitCalls(page, 'send_pdf_email', i + 1);
    await waitFor(page, () => !document.querySelector('.email-send').disabled, undefined, 'send finished');
    await page.evaluate(() => document.querySelector('.email-composer-body').replaceChildren());
  }
  const htmls = (await callArgs(page, 'send_pdf_email')).map((a) => a.draft.html);
  const problems = foreignHtml(htmls);
  const bad = problems.map((p, i) => (p.length ? `${XSS_CORPUS[i]} -> ${htmls[i]}: ${p.join(', ')}` : null)).filter(Boolean);
  assertEqual(bad, [], 'nothing foreign survives');
  // What the sanitiser keeps.
  assertEqual(htmls[8], '<a href="https://ok.example/">ok</a>', 'an https link keeps only its address');
  assertEqual(htmls[9], '<div style="text-align: center;">c</div>', 'alignment kept from a style');
  assertEqual(htmls[12], '<font>f</font><font size="2">g</font>', 'font sizes 2, 3, 5 only');
  assertEqual(htmls[21], '<div>attrs</div>', 'other attributes dropped');
  assertEqual(htmls[23], '<ul><li>one</li></ul><ol><li>two</li></ol><br>', 'lists kept');
  assertEqual(htmls[29], '<div style="text-align: center;">a</div>', 'align attribute becomes the kept alignment');
});
