"""The stored mail lists in the real program under Xvfb, as damaged or grown files leave them: the
Contact dialog lists every stored contact (long values cut in the display) and a new contact saved
there keeps every stored element in its place; the composer's suggestions offer only usable addresses (not a recent address
padded with 30 MB of blanks) and a picked one fills To without the blanks around it; History shows
the good entries of a history that holds one of the wrong shape."""

import json
import os
import unittest

from guitest import one_line_pdf, started_session
from pagedriver import page_script

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]
APP_ID = "com.mirelund.zarurozi.upgradepreview"

DRIVER_SCRIPT = r"""
  const q = (selector) => document.querySelector(selector);
  const all = (selector) => Array.from(document.querySelectorAll(selector));
  const button = (scope, text) => all(scope + ' button').find((b) => b.textContent.trim() === text && !b.disabled);
  const setValue = (element, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(element, value);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const ribbon = async (title) => {
    (await until('the ribbon tab', () => q('[data-ribbon-tab="Files & Mail"]'), 20)).click();
    (await until(title, () => q(`.ribbon-tool[title="${title}"]:not([disabled])`), 20)).click();
  };
  const rows = () => all('.contact-history tbody tr').map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent]);
  (async () => {
    await until('start-up', () => q('.app[data-started=true]') && q('.tabs .tab'), 90);

    await ribbon('Contact');
    await until('the stored contacts', () => all('.contact-history tbody tr').length === 4, 60);
    const shown = rows();
    button('.contact-actions', 'Add Contact').click();
    const form = await until('the contact form', () => q('.contact-add'), 20);
    setValue(form.querySelector('input[type=text]'), 'Nina');
    setValue(form.querySelector('input[type=email]'), 'nina@x.com');
    form.querySelector('button[type=submit]').click();
    await until('the saved list', () => !q('.contact-add') && all('.contact-history tbody tr').length === 5, 60);
    report({ step: 'contacts', shown, saved: rows(), message: q('.contact-history-message')?.textContent ?? '' });
    button('.mail-contact-dialog .zarvo-dialog-actions', 'Close').click();
    await until('the contact dialog to close', () => !q('.mail-contact-dialog'), 20);

    await ribbon('Send Email');
    const to = await until('the composer', () => q('.email-composer .recipient-to input'), 30);
    await until('the suggestions', () => q('.recipient-to .recipient-toggle'), 60);
    to.click();
    const options = await until('the suggestion list', () => { const o = all('.recipient-to [role=option]'); return o.length && o; }, 20);
    const offered = options.map((o) => o.textContent);
    const padded = options.find((o) => o.textContent === 'q@example.com');
    if (!padded) throw new Error('not offered: ' + JSON.stringify(offered));
    padded.click();
    await until('the picked address', () => to.value, 20);
    report({ step: 'suggestions', offered, to: to.value });
    q('.email-composer button[aria-label="Close email"]').click();
    await until('the composer to close', () => !q('.email-composer'), 20);

    await ribbon('History');
    await until('the history', () => q('.mail-history-dialog .sent-history-table tbody tr') || q('.mail-history-dialog .contact-history-message'), 60);
    report({ step: 'history', subjects: all('.history-subject').map((e) => e.textContent), message: q('.contact-history-message')?.textContent ?? '' });
  })().catch((e) => report({ step: 'failed', error: String(e) }));
"""


class MailListsTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)
        self.data = os.path.join(self.s.home, "data", APP_ID)
        os.makedirs(self.data)

    def store(self, name, text):
        path = os.path.join(self.data, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_damaged_and_grown_lists_are_shown_kept_and_offered_as_they_should(self):
        long_name = "L" * 600_000
        stored_contacts = [{"name": "Ann", "email": "ann@x.com"}, {"name": "Spaced", "email": "s p@x.com"},
                           {"name": "Ann again", "email": "ANN@X.COM"}, {"name": long_name, "email": "long@x.com"}]
        contacts = self.store("business-contacts.json", json.dumps(stored_contacts[:2] + [5] + stored_contacts[2:]))
        pad = " " * (15 * 1000 * 1000)
        recent_text = json.dumps([pad + "p@example.com" + pad, 7, "  q@example.com  ", "r@example.com"])
        recent = self.store("recent-email-recipients.json", recent_text)
        good = {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "to": ["r@example.com"], "cc": [], "subject": "Kept",
                "sentAt": 1_700_000_000, "attachmentName": None, "pdfPath": None}
        self.store("sent-email-history.json", json.dumps([{"id": 1}, good]))

        files = self.s.folder("files")
        with open(os.path.join(files, "a.pdf"), "wb") as f:
            f.write(one_line_pdf("Mail lists"))
        script = self.s.write_file("driver.js", page_script("lists", DRIVER_SCRIPT))
        self.s.start(PRODUCTSHELL, ["a.pdf"], cwd=files, extra_env={"ZARVO_TEST_SCRIPT": script})

        step = self.s.wait_step("lists", "contacts", 180)
        self.assertEqual(step["shown"][:3], [["Ann", "ann@x.com"], ["Spaced", "s p@x.com"], ["Ann again", "ANN@X.COM"]])
        self.assertEqual(len(step["shown"][3][0]), 101, "a long name is cut in the display")
        self.assertEqual(step["shown"][3][1], "long@x.com")
        self.assertEqual(step["message"], "")
        # Every stored element is kept through the save, exactly as it was and in its place, the one
        # that is no contact at all included.
        with open(contacts, encoding="utf-8") as f:
            self.assertEqual(json.load(f), stored_contacts[:2] + [5] + stored_contacts[2:] + [{"name": "Nina", "email": "nina@x.com"}])

        step = self.s.wait_step("lists", "suggestions", 120)
        # The address padded past the length of an address is not offered; one with a few blanks
        # around it is, and fills To without them.
        self.assertEqual(step["offered"], ["Ann <ann@x.com>", "Nina <nina@x.com>", "q@example.com", "r@example.com"])
        self.assertEqual(step["to"], "q@example.com")

        step = self.s.wait_step("lists", "history", 120)
        self.assertEqual(step["subjects"], ["Kept"])
        self.assertEqual(step["message"], "")

        with open(recent, encoding="utf-8") as f:
            self.assertEqual(f.read(), recent_text, "reading never rewrites the recent recipients")


if __name__ == "__main__":
    unittest.main()
