"""The print window in the real program under Xvfb: opened from the document window over a private
CUPS scheduler, the document handed over, the caller checks of both windows, the document window
disabled meanwhile, a job printed into the test queue, and closing that clears the job."""

import base64
import ctypes
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from guitest import Session, pdf_of_objects

TESTSHELL = os.environ["ZARVO_TESTSHELL"]
CUPS_PEER = os.environ["ZARVO_CUPS_PEER"]

PRINT_TITLE = "\u0e1e\u0e34\u0e21\u0e1e\u0e4c - Zarvo PDF"


def red_a4_pdf():
    """A one-page A4 PDF filled red."""
    content = b"1 0 0 rg 0 0 595 842 re f"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    return pdf_of_objects(objects)


# Opens the print window on a document named DOC_NAME and reports when it has gone.
MAIN_SCRIPT = r"""
(async function () {
  const shell = window.__ZARVO_SHELL__;
  const report = (o) => shell.invoke('zarvo_test_report', o);
  const text = (e) => (typeof e === 'string' ? e : String(e && e.message ? e.message : e));
  try {
    const pdf = Uint8Array.from(atob('PDF_B64'), (c) => c.charCodeAt(0));
    let refusal;
    try {
      await shell.invoke('print_document_info', {});
    } catch (e) {
      refusal = text(e);
    }
    const id = await shell.invoke('open_print_preview', { name: 'DOC_NAME', theme: 'dark', language: 'th', currentPage: 1 });
    const stored = await shell.invoke('set_print_document', pdf, { headers: { 'x-zarvo-print-job': id } });
    const again = await shell.invoke('open_print_preview', { name: 'Other.pdf', theme: 'light' });
    await report({ kind: 'main-opened', refusal, id, stored, again, windows: await shell.invoke('zarvo_test_windows', {}) });
    // Once the print window has gone, the job is cleared.
    for (let i = 0; i < 1200; i++) {
      const windows = await shell.invoke('zarvo_test_windows', {});
      if (!windows.some((w) => w.title === 'PRINT_TITLE')) {
        const stale = await shell.invoke('set_print_document', pdf, { headers: { 'x-zarvo-print-job': id } });
        await report({ kind: 'main-after-close', stale, windows });
        return;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    await report({ kind: 'failure', error: 'the print window stayed' });
  } catch (e) {
    await report({ kind: 'failure', error: text(e) });
  }
})();
"""


def end_with_parent():
    """In the child: end when the test process ends, however it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class CupsPeer:
    """A private cupsd with the test queues (tests/print/cups_peer.sh)."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zarvo-gui-cups-")
        os.chmod(self.root, 0o755)
        subprocess.run(["sh", CUPS_PEER, "prepare", self.root], check=True)
        self.log = open(os.path.join(self.root, "cupsd.out"), "wb")
        self.proc = subprocess.Popen(["cupsd", "-f", "-c", os.path.join(self.root, "cupsd.conf"),
                                      "-s", os.path.join(self.root, "cups-files.conf")],
                                     stdout=self.log, stderr=self.log, preexec_fn=end_with_parent)
        self.socket = os.path.join(self.root, "cups.sock")
        deadline = time.time() + 10
        while not os.path.exists(self.socket) and time.time() < deadline:
            time.sleep(0.05)
        subprocess.run(["sh", CUPS_PEER, "queues", self.root], check=True, env=dict(os.environ, CUPS_SERVER=self.socket))

    def out(self):
        return os.path.join(self.root, "out")

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)


class PrintWindowTest(unittest.TestCase):
    def setUp(self):
        self.cups = CupsPeer()
        self.s = Session()
        self.s.start_display()

    def tearDown(self):
        self.s.close()
        self.cups.close()

    def start(self, document_name):
        script = os.path.join(self.s.root, "main.js")
        with open(script, "w", encoding="utf-8") as f:
            f.write(MAIN_SCRIPT.replace("PDF_B64", base64.b64encode(red_a4_pdf()).decode())
                    .replace("PRINT_TITLE", PRINT_TITLE).replace("DOC_NAME", document_name))
        self.s.start(TESTSHELL, [], extra_env={"ZARVO_TEST_SCRIPT": script, "CUPS_SERVER": self.cups.socket})

    def dialog(self):
        """The printer properties dialog's window, once it is shown."""
        return self.s.shown_window("Printer properties")

    def test_print_window_opens_prints_and_closes(self):
        self.start("Report.pdf")

        opened = self.s.wait_report(lambda r: r.get("kind") in ("main-opened", "failure"), timeout=90)
        self.assertEqual(opened.get("kind"), "main-opened", opened)
        self.assertEqual(opened["refusal"], "Only the print window can read this document.")
        self.assertEqual(len(opened["id"]), 36)
        self.assertTrue(opened["stored"])
        self.assertEqual(opened["again"], opened["id"])  # the open window is focused, not replaced
        windows = {w["title"]: w for w in opened["windows"]}
        self.assertIn(PRINT_TITLE, windows, opened["windows"])
        main = [w for w in opened["windows"] if w["title"].startswith("Zarvo PDF")][0]
        self.assertFalse(main["sensitive"])
        self.assertEqual(windows[PRINT_TITLE]["owner"], main["title"])
        self.assertFalse(windows[PRINT_TITLE]["taskbar"])

        page = self.s.wait_report(lambda r: r.get("kind") in ("print-document", "failure"), timeout=90)
        self.assertEqual(page.get("kind"), "print-document", page)
        self.assertEqual(self.s.wait_report(lambda r: r.get("kind") == "print-window")["search"],
                         "?print-preview&theme=dark&lang=th")
        self.assertEqual(page["info"], {"name": "Report.pdf", "currentPage": 1, "ready": True, "error": None,
                                        "lowResolution": False})
        self.assertEqual(page["size"], len(red_a4_pdf()))
        self.assertEqual(page["refusals"], {
            "set_print_document": "Only the document window can prepare print data",
            "open_print_preview": "Print requests must come from the document window",
            "fail_print_document": "Only the document window can prepare print data",
        })
        self.assertIn({"name": "zarvo-pdf", "isDefault": True, "status": "ready"}, page["printers"])

        printed = self.s.wait_report(lambda r: r.get("kind") == "printed", timeout=90)
        self.assertIsInstance(printed["job"], int, printed)
        self.assertEqual(printed["progress"], [{"completed": 1, "total": 2}, {"completed": 2, "total": 2}])
        self.assertAlmostEqual(printed["layout"]["widthMm"], 210, delta=0.05)
        job = os.path.join(self.cups.out(), "job-%d.pdf" % printed["job"])
        deadline = time.time() + 20
        while not os.path.exists(job) and time.time() < deadline:
            time.sleep(0.1)
        info = subprocess.run(["pdfinfo", job], capture_output=True, text=True).stdout
        self.assertRegex(info, r"Pages:\s+2\b")

        states = self.s.wait_report(lambda r: r.get("kind") == "print-window-states")
        main_now = [w for w in states["windows"] if w["title"].startswith("Zarvo PDF")][0]
        self.assertFalse(main_now["sensitive"])

        after = self.s.wait_report(lambda r: r.get("kind") in ("main-after-close", "failure"), timeout=60)
        self.assertEqual(after.get("kind"), "main-after-close", after)
        self.assertFalse(after["stale"])  # the job went with the window
        self.assertEqual([w["title"] for w in after["windows"] if w["visible"]], [main["title"]])
        self.assertTrue([w for w in after["windows"] if w["title"] == main["title"]][0]["sensitive"])

    def test_printer_properties_dialog_cancelled_then_accepted(self):
        self.start("Properties.pdf")
        self.s.wait_report(lambda r: r.get("kind") == "properties-open" and r.get("step") == "cancel", timeout=90)
        window = self.dialog()
        self.s.xdotool("windowfocus", "--sync", window)
        self.s.xdotool("key", "Escape")
        self.s.wait_report(lambda r: r.get("kind") == "properties-open" and r.get("step") == "accept", timeout=60)
        window = self.dialog()
        self.s.wait_report(lambda r: r.get("kind") == "properties-ready", timeout=60)
        self.s.xdotool("windowfocus", "--sync", window)
        self.s.xdotool("key", "alt+o")  # the dialog's "_OK" button
        result = self.s.wait_report(lambda r: r.get("kind") in ("properties", "failure"), timeout=60)
        self.assertEqual(result.get("kind"), "properties", result)
        # Cancelled: nothing kept. Accepted: the dialog opened on the landscape the print window
        # asked for, and that is now the printer's setting.
        self.assertEqual(result["cancelled"], result["plain"])
        self.assertFalse(result["plain"]["defaultLandscape"])
        self.assertTrue(result["accepted"]["defaultLandscape"], result)
        self.assertEqual(result["after"], result["accepted"])
        self.s.wait_report(lambda r: r.get("kind") in ("main-after-close", "failure"), timeout=60)


if __name__ == "__main__":
    unittest.main()
