"""Printing from the real product page under Xvfb: Ctrl+P on an open document opens the print
window while the document window is disabled, the print window's page prints into a private CUPS
queue, and the document window comes back when the print window has closed. A document whose page
tree refers back to an ancestor prints every page the viewer shows."""

import os
import subprocess
import time
import unittest

from guitest import Session, looped_tree_pdf, pdf_of_objects
from test_print_window import CupsPeer

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]

PRINT_TITLE = "Print - Zarvo PDF"

# Runs in the document window: reports the program's windows whenever they change, and while the
# print window is there keeps a probe in its page that reports once its print button is enabled.
WINDOWS_SCRIPT = r"""
(function () {
  const shell = window.__ZARVO_SHELL__;
  const probe = `(function () {
    if (window.__zarvoPrintProbe) return;
    window.__zarvoPrintProbe = true;
    (function look() {
      const button = document.querySelector('.native-print-submit');
      if (button && !button.disabled && window.__ZARVO_SHELL__) {
        window.__ZARVO_SHELL__.invoke('zarvo_test_report', { kind: 'print-button', enabled: true });
      } else {
        setTimeout(look, 100);
      }
    })();
  })();`;
  // The document's controls offer printing once its tab is there and no operation holds the window.
  (function printable() {
    const button = document.querySelector('.doc-controls button[aria-label="Print PDF"]');
    if (button && !button.disabled) shell.invoke('zarvo_test_report', { kind: 'printable' });
    else setTimeout(printable, 100);
  })();
  let last = '';
  (async function poll() {
    try {
      const windows = await shell.invoke('zarvo_test_windows', {});
      const text = JSON.stringify(windows);
      if (text !== last) {
        last = text;
        await shell.invoke('zarvo_test_report', { kind: 'windows', windows });
      }
      if (windows.some((w) => w.title === 'Print - Zarvo PDF' && w.visible)) {
        await shell.invoke('zarvo_test_run_script', { label: 'print-preview', script: probe });
      }
    } catch (e) {
      /* the next turn asks again */
    }
    setTimeout(poll, 150);
  })();
})();
"""


def two_page_pdf():
    """A two-page A4 PDF, the first page red, the second blue."""
    contents = [b"1 0 0 rg 0 0 595 842 re f", b"0 0 1 rg 0 0 595 842 re f"]
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"]
    for i in range(2):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R >>" % (5 + i))
    for c in contents:
        objects.append(b"<< /Length %d >>\nstream\n" % len(c) + c + b"\nendstream")
    return pdf_of_objects(objects)


class PrintPageTest(unittest.TestCase):
    def setUp(self):
        self.cups = CupsPeer()
        self.s = Session()
        self.s.start_display()
        self.files = os.path.join(self.s.root, "files")
        os.mkdir(self.files)
        with open(os.path.join(self.files, "Report.pdf"), "wb") as f:
            f.write(two_page_pdf())

    def tearDown(self):
        self.s.close()
        self.cups.close()

    def call(self, name, timeout=90):
        return self.s.wait_report(lambda r: r.get("kind") == "call" and r.get("name") == name, timeout=timeout)

    def windows_where(self, predicate, timeout=60):
        return self.s.wait_report(lambda r: r.get("kind") == "windows" and predicate(r["windows"]), timeout=timeout)["windows"]

    def print_with_ctrl_p(self, name):
        """Opens the file, prints it from the print window with Ctrl+P and the print button; answers
        the settings of the job and the job's file in the queue's folder."""
        script = os.path.join(self.s.root, "windows.js")
        with open(script, "w", encoding="utf-8") as f:
            f.write(WINDOWS_SCRIPT)
        self.s.start(PRODUCTSHELL, [name], cwd=self.files,
                     extra_env={"ZARVO_TEST_SCRIPT": script, "CUPS_SERVER": self.cups.socket})
        self.call("read_pdf_path")
        self.windows_where(lambda ws: any(w["title"].startswith("Zarvo PDF") and w["visible"] for w in ws))
        main = self.s.shown_window("Zarvo PDF.*")
        # Ctrl+P prints once the document's tab is there and the window is free, which takes long on
        # a loaded machine: the page shows it by offering its print button.
        self.s.wait_report(lambda r: r.get("kind") == "printable", timeout=180)
        self.s.xdotool("windowfocus", "--sync", main)
        self.s.xdotool("key", "ctrl+p")
        opened = self.call("open_print_preview")
        self.assertEqual(opened["args"], {"name": name, "theme": "system", "language": "en", "currentPage": 1})
        handed = self.s.wait_report(lambda r: r.get("kind") == "call" and r.get("name") in ("set_print_document", "fail_print_document"), timeout=90)
        self.assertEqual(handed["name"], "set_print_document", "the document window prepared the document: %r" % handed.get("args"))

        during = self.windows_where(lambda ws: any(w["title"] == PRINT_TITLE and w["visible"] for w in ws))
        document_window = [w for w in during if w["title"].startswith("Zarvo PDF")][0]
        self.assertFalse(document_window["sensitive"], "the document window is disabled meanwhile")
        self.assertEqual([w for w in during if w["title"] == PRINT_TITLE][0]["owner"], document_window["title"])

        # The print window's page takes the document, lists the queues and measures the sheet.
        self.call("take_print_job")
        self.call("native_print_layout")
        window = self.s.shown_window(PRINT_TITLE)
        # The print button is the window's last control: Shift+Tab from the page reaches it once
        # the measured sheet has enabled it (a disabled button would be skipped).
        self.s.wait_report(lambda r: r.get("kind") == "print-button", timeout=90)
        self.s.xdotool("windowfocus", "--sync", window)
        self.s.xdotool("key", "shift+Tab")
        self.s.xdotool("key", "Return")
        settings = self.call("native_print_pdf")["args"]["settings"]

        # Sent: the window closes itself and the document window comes back.
        self.call("close_print_preview", timeout=120)
        after = self.windows_where(lambda ws: not any(w["title"] == PRINT_TITLE and w["visible"] for w in ws))
        self.assertTrue([w for w in after if w["title"].startswith("Zarvo PDF")][0]["sensitive"])

        jobs = []
        deadline = time.time() + 30
        while not jobs and time.time() < deadline:
            jobs = [n for n in os.listdir(self.cups.out()) if n.endswith(".pdf")]
            time.sleep(0.2)
        self.assertEqual(len(jobs), 1, "one job in the queue's folder")
        return settings, os.path.join(self.cups.out(), jobs[0])

    def test_ctrl_p_opens_the_print_window_which_prints_into_the_queue(self):
        settings, job = self.print_with_ctrl_p("Report.pdf")
        self.assertEqual(settings["printer"], "zarvo-pdf")
        self.assertEqual(settings["pages"], [1, 2])
        self.assertEqual(settings["copies"], 1)
        info = subprocess.run(["pdfinfo", job], capture_output=True, text=True).stdout
        self.assertRegex(info, r"Pages:\s+2\b")
        self.assertRegex(info, r"Page size:\s+595\.\d* x 841\.\d*|Page size:\s+595\.\d* x 842")

    def test_a_page_tree_that_loops_prints_every_page_the_viewer_shows(self):
        with open(os.path.join(self.files, "Looped.pdf"), "wb") as f:
            f.write(looped_tree_pdf(12, 10))
        settings, job = self.print_with_ctrl_p("Looped.pdf")
        self.assertEqual(settings["pages"], list(range(1, 13)))
        info = subprocess.run(["pdfinfo", job], capture_output=True, text=True).stdout
        self.assertRegex(info, r"Pages:\s+12\b")

if __name__ == "__main__":
    unittest.main()
