"""Mail from the composer in the real program under Xvfb: the mail settings are saved through the
settings screen, the open document is sent from the composer to a loopback SMTP server over TLS,
and the Sent copy is stored in a loopback dovecot over IMAP. The peers are those of the mail tests
(../mail/mail_peers.py with its test CA); the program trusts the test CA through OpenSSL's own
SSL_CERT_FILE, which the program itself never reads."""

import email
import email.policy
import imaplib
import json
import os
import shutil
import ssl
import subprocess
import tempfile
import unittest

from guitest import Session

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]
HERE = os.path.dirname(os.path.abspath(__file__))
MAIL_TESTS = os.path.join(HERE, "..", "mail")
SMTP_TLS_AUTH = 18310
IMAP_PORT = 18301
USER = "tester"
PASSWORD = 'pa"ss\\word 1'
APP_ID = "com.mirelund.zarurozi.upgradepreview"

# Runs in the product page: saves the mail settings through the settings screen, sends the open
# document from the composer and reports the outcome notice.
DRIVER = r"""
(function () {
  const config = __CONFIG__;
  const shell = window.__ZARVO_SHELL__;
  const report = (o) => shell.invoke('zarvo_test_report', Object.assign({ kind: 'mail' }, o));
  const wait = (fn, what, ms) =>
    new Promise((resolve, reject) => {
      const started = Date.now();
      (function poll() {
        let value = null;
        try { value = fn(); } catch (e) { value = null; }
        if (value) return resolve(value);
        if (Date.now() - started > (ms || 90000)) return reject(new Error('timed out: ' + what));
        setTimeout(poll, 50);
      })();
    });
  const q = (selector) => document.querySelector(selector);
  const button = (scope, text) => Array.from(document.querySelectorAll(scope + ' button')).find((b) => b.textContent.trim() === text && !b.disabled);
  const setValue = (element, value) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), 'value').set;
    setter.call(element, value);
    element.dispatchEvent(new Event(element.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
  };
  const field = (label) => Array.from(document.querySelectorAll('.email-config label')).find((l) => l.firstChild && l.firstChild.textContent.trim() === label).querySelector('input, select');

  async function run() {
    await wait(() => q('.tabs .tab') && q('.app[data-started=true]'), 'the document tab');
    (await wait(() => q('[data-ribbon-tab="Files & Mail"]'), 'the ribbon tab')).click();
    (await wait(() => q('.ribbon-tool[title="Mail Config"]'), 'Mail Config')).click();
    await wait(() => q('.email-config-form'), 'the mail settings');
    setValue(field('SMTP host'), 'localhost');
    setValue(field('Port'), String(config.smtpPort));
    setValue(field('Security'), 'TLS');
    setValue(field('Username'), config.user);
    setValue(field('Sender name'), 'Zarvo Tester');
    setValue(field('Sender email'), 'tester@localhost.test');
    setValue(field('Password'), config.password);
    q('.email-config-check input').click();
    await wait(() => q('.email-config-imap'), 'the IMAP fields');
    setValue(field('IMAP host'), 'localhost');
    setValue(field('IMAP port'), String(config.imapPort));
    setValue(field('IMAP username'), config.user);
    setValue(field('IMAP password'), config.password);
    setValue(field('Sent folder'), 'Sent');
    (await wait(() => button('.email-config-form', 'Save Email Config'), 'Save')).click();
    const saved = await wait(() => q('dialog.mail-result-dialog[open] p'), 'the save result');
    const savedText = saved.textContent;
    q('dialog.mail-result-dialog button').click();
    await wait(() => !q('dialog.mail-result-dialog[open]'), 'the save result to close');
    // Both connection tests against the saved settings, each reported in the message box.
    const tested = [];
    for (const name of ['TEST SMTP', 'TEST IMAP']) {
      (await wait(() => button('.email-config-form', name), name)).click();
      tested.push((await wait(() => q('dialog.mail-result-dialog[open] p'), name + ' result', 120000)).textContent);
      q('dialog.mail-result-dialog button').click();
      await wait(() => !q('dialog.mail-result-dialog[open]'), name + ' result to close');
    }
    (await wait(() => button('.settings-dialog footer', 'Done'), 'Done')).click();

    (await wait(() => q('.ribbon-tool[title="Send Email"]:not([disabled])'), 'Send Email')).click();
    await wait(() => q('.email-composer input[readonly]') && q('.email-composer input[readonly]').value.includes('tester@localhost.test'), 'the From line');
    setValue(q('.recipient-to input'), 'receiver@localhost.test');
    q('.email-composer-body').innerHTML = 'Please find the <b>document</b> attached.';
    (await wait(() => q('.email-send:not([disabled])'), 'Send')).click();
    const toast = await wait(() => q('.email-success-toast .toast-text') || q('.email-preview-notice'), 'the outcome', 120000);
    return { saved: savedText, tested, outcome: toast.textContent, composerOpen: !!q('.email-composer') };
  }
  run().then((result) => report(result), (e) => report({ error: String(e) }));
})();
"""


def small_pdf():
    """A one-page PDF with a correct cross-reference table, so the viewer opens it without repair."""
    objects = [b"<</Type/Catalog/Pages 2 0 R>>", b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
               b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


class MailComposerTest(unittest.TestCase):
    def setUp(self):
        # Cleanups run even when a later step of the set-up fails, so nothing started is left behind.
        self.peers_root = tempfile.mkdtemp(prefix="zarvo-gui-mail-")
        self.addCleanup(shutil.rmtree, self.peers_root, ignore_errors=True)
        # dovecot's own users must reach their folders below this one.
        os.chmod(self.peers_root, 0o711)
        self.pki = os.path.join(self.peers_root, "pki")
        subprocess.run(["/bin/sh", os.path.join(MAIL_TESTS, "make_test_pki.sh"), self.pki], check=True)
        self.work = os.path.join(self.peers_root, "work")
        os.mkdir(self.work)
        self.peers = subprocess.Popen(["/usr/bin/python3", os.path.join(MAIL_TESTS, "mail_peers.py"), self.work, self.pki],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_peers)
        line = self.peers.stdout.readline()
        if line.strip() != "READY":
            self.fail(f"the mail peers did not start: {line!r}")
        self.s = Session()
        self.addCleanup(self.s.close)
        self.s.start_display()

    def stop_peers(self):
        # The peers stop everything they started once their standard input closes.
        self.peers.stdin.close()
        try:
            self.peers.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.peers.kill()
            self.peers.wait()
        self.peers.stdout.close()

    def test_the_composer_sends_the_document_and_a_sent_copy_is_stored(self):
        files = os.path.join(self.s.root, "files")
        os.mkdir(files)
        pdf_path = os.path.join(files, "a.pdf")
        with open(pdf_path, "wb") as f:
            f.write(small_pdf())
        with open(pdf_path, "rb") as f:
            document = f.read()
        script = os.path.join(self.s.root, "driver.js")
        config = {"smtpPort": SMTP_TLS_AUTH, "imapPort": IMAP_PORT, "user": USER, "password": PASSWORD}
        with open(script, "w", encoding="utf-8") as f:
            f.write(DRIVER.replace("__CONFIG__", json.dumps(config)))
        self.s.start(PRODUCTSHELL, ["a.pdf"], cwd=files,
                     extra_env={"ZARVO_TEST_SCRIPT": script, "SSL_CERT_FILE": os.path.join(self.pki, "ca.crt")})
        result = self.s.wait_report(lambda r: r.get("kind") == "mail", timeout=240)
        self.assertNotIn("error", result, result)
        self.assertEqual(result["saved"], "Email settings saved.")
        self.assertEqual(result["tested"], ["SMTP connection verified.", "IMAP connection and Sent folder verified."])
        self.assertEqual(result["outcome"], "Email sent and a copy saved to Sent.", result)
        self.assertFalse(result["composerOpen"])

        # The page handed the document to the back-end as it is, with its path for the history.
        sent_call = self.s.wait_report(lambda r: r.get("kind") == "call" and r.get("name") == "send_pdf_email")
        self.assertEqual(sent_call["args"]["filename"], "a.pdf")
        self.assertEqual(sent_call["args"]["pdfPath"], pdf_path)

        # The message arrived at the SMTP server with the PDF attached.
        smtp = os.path.join(self.work, "smtp")
        arrived = sorted(n for n in os.listdir(smtp) if n.endswith(".eml"))
        self.assertEqual(arrived, [f"{SMTP_TLS_AUTH}-1.eml"])
        with open(os.path.join(smtp, arrived[0]), "rb") as f:
            raw = f.read()
        with open(os.path.join(smtp, arrived[0][:-4] + ".json"), encoding="utf-8") as f:
            envelope = json.load(f)
        self.assertEqual(envelope["to"], ["receiver@localhost.test"])
        message = email.message_from_bytes(raw, policy=email.policy.default)
        self.assertEqual(message["Subject"], "Send File : a.pdf")
        attachments = [p for p in message.iter_attachments() if p.get_filename() == "a.pdf"]
        self.assertEqual(len(attachments), 1)
        self.assertEqual(attachments[0].get_content_type(), "application/pdf")
        self.assertEqual(attachments[0].get_content(), document)
        body = message.get_body(preferencelist=("html",)).get_content()
        self.assertIn("Please find the <b>document</b> attached.", body)

        # The same message is stored in the Sent folder.
        context = ssl.create_default_context(cafile=os.path.join(self.pki, "ca.crt"))
        with imaplib.IMAP4_SSL("localhost", IMAP_PORT, ssl_context=context) as imap:
            imap.login(USER, PASSWORD)
            imap.select('"Sent"', readonly=True)
            status, ids = imap.search(None, "ALL")
            self.assertEqual(status, "OK")
            self.assertEqual(len(ids[0].split()), 1)
            status, data = imap.fetch(ids[0].split()[0], "(RFC822)")
            stored = email.message_from_bytes(data[0][1], policy=email.policy.default)
        self.assertEqual(stored["Message-ID"], message["Message-ID"])

        # The send is in the history with the document's path.
        history_file = os.path.join(self.s.home, "data", APP_ID, "sent-email-history.json")
        with open(history_file, encoding="utf-8") as f:
            history = json.load(f)
        self.assertEqual([(h["to"], h["attachmentName"], h["pdfPath"]) for h in history], [(["receiver@localhost.test"], "a.pdf", pdf_path)])


if __name__ == "__main__":
    unittest.main()
