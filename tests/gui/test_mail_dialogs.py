"""The Contact and History dialogs in the real program under Xvfb, with the real pointer, in English
and in Thai (the program started in the th_TH locale): whatever is stored, a name and an address of
300 characters included, Edit and Remove of every contact and every column of History stay on
screen in the dialog at its normal size, and a contact removed there leaves every other stored
element of the file exactly as it was. The history is longer than 1 MiB, so that its answer comes
to the page by descriptor. A contact list that cannot be read is shown with the reader's sentence
and what to do, nothing can change it, and its file stays as it was."""

import json
import os
import unittest
import uuid

from guitest import one_line_pdf, started_session
from pagedriver import PageDriver

APP_ID = "com.mirelund.zarurozi.upgradepreview"
LONG_NAME = "N" * 300
LONG_ADDRESS = "a" * 288 + "@example.com"

# What the test reads of the page. onScreen answers, for each element a selector finds in the
# dialog, what keeps it from being seen and pressed: lying outside the dialog or the window, or
# hidden under something else (the table's own scroll area clipping it included).
OPS = r"""(localStorage.setItem('zarvo-language', JSON.stringify(__LANGUAGE__)), {
  started() { return !!document.querySelector('.app[data-started=true]'); },
  count(selector) { return document.querySelectorAll(selector).length; },
  texts(selector) { return Array.from(document.querySelectorAll(selector), (e) => e.textContent); },
  buttons(selector) { return Array.from(document.querySelectorAll(selector), (b) => [b.textContent.trim(), b.disabled]); },
  countIs(selector, n) { return document.querySelectorAll(selector).length === n; },
  onScreen(dialog, selectors) {
    const box = document.querySelector(dialog).getBoundingClientRect();
    const area = document.querySelector(dialog + ' .contact-table-scroll, ' + dialog + ' .mail-history-scroll');
    const view = area.getBoundingClientRect();
    const out = { seen: 0, faults: [], sideways: area.scrollWidth > area.clientWidth + 1 };
    for (const selector of selectors) {
      for (const el of document.querySelectorAll(dialog + ' ' + selector)) {
        const r = el.getBoundingClientRect();
        const x = r.left + r.width / 2;
        const y = r.top + Math.min(r.height / 2, 8);
        const where = selector + ' "' + el.textContent.trim().slice(0, 20) + '" at ' + Math.round(r.left) + '..' + Math.round(r.right);
        if (r.width === 0 || r.left < box.left || r.right > box.right || r.left < view.left || r.right > view.right || r.right > window.innerWidth) {
          out.faults.push(where + ' is outside');
          continue;
        }
        // Rows below the scroll area's visible part are reached by scrolling down, as in any list.
        if (y > view.bottom) continue;
        const hit = document.elementFromPoint(x, y);
        if (!hit || !(hit === el || el.contains(hit))) out.faults.push(where + ' is covered by ' + (hit ? hit.className || hit.tagName : 'nothing'));
        else out.seen += 1;
      }
    }
    return out;
  },
})"""


def contacts_text(elements):
    """The contacts file as the program writes it, from each element's text."""
    return "[\n  " + ",\n  ".join(elements) + "\n]"


def contact(name, email):
    return '{\n    "name": %s,\n    "email": %s\n  }' % (json.dumps(name), json.dumps(email))


def history():
    """6,000 messages, the newest to the long address with a subject of 300 letters and no blank."""
    entries = []
    for i in range(6000):
        newest = i == 0
        entries.append({"id": str(uuid.uuid4()), "to": [LONG_ADDRESS if newest else f"p{i}@example.com"],
                        "cc": ["c" * 290 + "@example.com"] if newest else [],
                        "subject": "S" * 300 if newest else f"Report {i}", "sentAt": 1_700_000_000 - i * 60,
                        "attachmentName": "Report.pdf", "pdfPath": "/home/user/Report.pdf"})
    text = json.dumps(entries, separators=(",", ":"))
    assert len(text) > 1 << 20
    return text


class MailDialogsTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.s = started_session(self)
        self.data = os.path.join(self.s.home, "data", APP_ID)
        os.makedirs(self.data)

    def check_dialogs(self, language, extra_env):
        # One element of the stored list cannot be shown at all; it must outlive the removal.
        elements = [contact("Ann", "ann@x.com"), "5", contact(LONG_NAME, LONG_ADDRESS), contact("Bo", "bo@x.com")]
        path = os.path.join(self.data, "business-contacts.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(contacts_text(elements))
        with open(os.path.join(self.data, "sent-email-history.json"), "w", encoding="utf-8") as f:
            f.write(history())
        files = self.s.folder("files")
        with open(os.path.join(files, "a.pdf"), "wb") as f:
            f.write(one_line_pdf("Dialogs"))

        d = PageDriver(self.s, files, ["a.pdf"], ops=OPS.replace("__LANGUAGE__", json.dumps(language)),
                       extra_env=extra_env)
        d.wait("start-up", "started", timeout=180)
        d.click_element('[data-ribbon-tab="Files & Mail"]')
        d.click_element(".ribbon-tool:has(.lucide-contact)")
        rows = ".mail-contact-dialog .contact-history tbody tr"
        d.wait("the three contacts", "countIs", rows, 3, timeout=60)
        shown = d.run("onScreen", ".mail-contact-dialog", [".contact-history th", ".contact-row-actions button"])
        self.assertEqual((shown["faults"], shown["sideways"], shown["seen"]), ([], False, 3 + 3 * 2), language)

        # The long contact's Remove, pressed with the real pointer.
        d.click_element(rows + ":nth-child(2) .contact-row-actions button:last-child")
        d.wait("the two contacts left", "countIs", rows, 2, timeout=60)
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), contacts_text([elements[0], elements[1], elements[3]]))
        d.click_element(".mail-contact-dialog > .zarvo-dialog-actions button")
        d.wait("the contact dialog to close", "countIs", ".mail-contact-dialog", 0)

        d.click_element(".ribbon-tool:has(.lucide-history)")
        d.wait("the 15 newest messages", "countIs", ".mail-history-dialog .sent-history-table tbody tr", 15, timeout=120)
        shown = d.run("onScreen", ".mail-history-dialog",
                      [".sent-history-table th", ".history-time", ".history-subject", ".history-pdf-link"])
        self.assertEqual((shown["faults"], shown["sideways"]), ([], False), language)
        # The headers and the first message's time, subject and attachment at least.
        self.assertGreaterEqual(shown["seen"], 4 + 3, language)

    def test_a_contact_list_that_cannot_be_read_is_shown_as_such_and_left_as_it_is(self):
        text = contacts_text([contact("Ann", "ann@x.com")] * 29 + ['{"name": "Jos\xe9", "email": "jose@x.com"}'])
        data = text.encode("latin-1")
        path = os.path.join(self.data, "business-contacts.json")
        with open(path, "wb") as f:
            f.write(data)
        files = self.s.folder("files")
        d = PageDriver(self.s, files, [], ops=OPS.replace("__LANGUAGE__", json.dumps("en")))
        d.wait("start-up", "started", timeout=180)
        d.click_element('[data-ribbon-tab="Files & Mail"]')
        d.click_element(".ribbon-tool:has(.lucide-contact)")
        d.wait("the failure", "count", ".mail-contact-dialog .contact-history-message", timeout=60)
        message = d.run("texts", ".mail-contact-dialog .contact-history-message")
        self.assertEqual(len(message), 1)
        # The 30th contact begins on line 118 of the file; the byte is its 16th character there.
        self.assertEqual(message[0], "parse error at line 118, column 17: syntax error while parsing value - invalid "
                                     "string: ill-formed UTF-8 byte; last read: '\"Jos\ufffd\"'")
        self.assertNotIn("json.exception", message[0])
        self.assertEqual(d.run("texts", ".mail-contact-dialog .contact-table-scroll"),
                         ["The saved contacts could not be read, so they cannot be changed here. Repair the contacts "
                          "file or move it away, then open Contact again."])
        self.assertEqual(d.run("buttons", ".mail-contact-dialog .contact-actions button"),
                         [["Add Contact", True], ["Import CSV", True], ["Export CSV", True]])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)

    def test_english(self):
        self.check_dialogs("en", {})

    def test_thai(self):
        self.check_dialogs("th", {"LANG": "th_TH.UTF-8", "LC_ALL": "th_TH.UTF-8"})


if __name__ == "__main__":
    unittest.main()
