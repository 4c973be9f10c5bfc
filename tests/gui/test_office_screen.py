"""The Word to PDF screen of the real page in the real program under Xvfb: a .docx made here is
dropped on the screen, read and converted by the back-end with LibreOffice, and saved through the
native save dialog; the saved PDF is checked with poppler's tools."""

import json
import os
import subprocess
import time
import unittest
import zipfile

from guitest import Session

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]

LINE = "Zarvo shell conversion 5813"

# Runs in the product page before its own scripts: opens the Word screen from Home's Convert card
# and the converter menu, hands the document over as the shell hands a dropped file, converts it
# and reports each step. The save dialog is answered by the test.
DRIVER_SCRIPT = r"""
(function () {
  const DOCX = %s;
  const report = (o) => window.__ZARVO_SHELL__.invoke('zarvo_test_report', Object.assign({ kind: 'word' }, o));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  async function until(what, fn, seconds) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out: ' + what);
      await sleep(50);
    }
  }
  const screen = () => document.querySelector('.tool-screen:not([hidden]) .office-converter[data-kind="word"]');
  (async () => {
    await until('start-up', () => document.querySelector('.app[data-started=true]'), 60);
    (await until('Convert card', () => document.querySelector('.home .zarvo-tool-card[data-tool-id="convert"]'), 10)).click();
    (await until('converter button', () => document.querySelector('.merge-workspace:not([hidden]) .converter-button'), 10)).click();
    (await until('Word entry', () => document.querySelector('.converter-menu .converter-group:first-child button:nth-of-type(2)'), 10)).click();
    await until('Word screen', screen, 30);
    window.__ZARVO_SHELL_INTERNAL__.fileDrop({ type: 'drop', paths: [DOCX], position: { x: 300, y: 300 } });
    await until('waiting card', () => screen().querySelector('.conversion-card[data-state="waiting"]'), 30);
    const main = await until('convert enabled', () => { const b = screen().querySelector('.office-main-button'); return b && !b.disabled && b; }, 60);
    report({ step: 'converting' });
    main.click();
    const card = await until('result', () => screen().querySelector('.conversion-card[data-state="done"], .conversion-card[data-state="error"]'), 240);
    report({ step: 'converted', state: card.dataset.state, error: card.querySelector('.conversion-card-error')?.textContent ?? null });
    const saved = await until('saved location', () => screen().querySelector('.saved-result-line'), 120);
    report({ step: 'saved', text: saved.textContent });
  })().catch((e) => report({ step: 'failed', error: String(e) }));
})();
"""


def make_docx(path, line):
    """A minimal WordprocessingML document with one bold line and one plain line."""
    ns = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
    document = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {ns}><w:body>'
                f'<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>{line}</w:t></w:r></w:p>'
                '<w:p><w:r><w:t>Second paragraph.</w:t></w:r></w:p></w:body></w:document>')
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/word/document.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'officeDocument" Target="word/document.xml"/></Relationships>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", rels)
        z.writestr("word/document.xml", document)


class OfficeScreenTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.addCleanup(self.s.close)
        self.s.start_display()
        self.tmp = os.path.join(self.s.root, "tmp")
        self.docs = os.path.join(self.s.root, "docs")
        self.downloads = os.path.join(self.s.home, "Downloads")
        for d in (self.tmp, self.docs, self.downloads, os.path.join(self.s.home, "config")):
            os.makedirs(d, exist_ok=True)
        # Save dialogs open in the output folder: the Downloads folder named here.
        with open(os.path.join(self.s.home, "config", "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')

    def whole_reports(self):
        try:
            with open(self.s.report, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def wait_step(self, step, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for r in self.whole_reports():
                if r.get("kind") == "word" and r.get("step") == "failed":
                    self.fail(r["error"])
                if r.get("kind") == "word" and r.get("step") == step:
                    return r
            time.sleep(0.1)
        self.fail(f"no step {step!r} within {timeout}s")

    def test_word_screen_converts_and_saves_a_docx_with_libreoffice(self):
        docx = os.path.join(self.docs, "Quarterly report.docx")
        make_docx(docx, LINE)
        script = os.path.join(self.s.root, "driver.js")
        with open(script, "w", encoding="utf-8") as f:
            f.write(DRIVER_SCRIPT % json.dumps(docx))
        self.s.start(PRODUCTSHELL, [], extra_env={"ZARVO_TEST_SCRIPT": script, "TMPDIR": self.tmp})

        self.wait_step("converting", 120)
        converted = self.wait_step("converted", 240)
        self.assertEqual(converted["state"], "done", converted)

        # The native save dialog opens in Downloads with the suggested name; Return accepts it.
        target = os.path.join(self.downloads, "Quarterly report.pdf")
        deadline = time.time() + 60
        while not os.path.exists(target) and time.time() < deadline:
            if any(r.get("kind") == "call" and r.get("name") == "save_pdf_as" for r in self.whole_reports()):
                time.sleep(1.0)
                self.s.xdotool("key", "--clearmodifiers", "Return")
            time.sleep(0.5)
        self.assertTrue(os.path.exists(target), "the PDF was saved")
        saved = self.wait_step("saved", 60)
        self.assertIn(self.downloads, saved["text"])

        calls = [r for r in self.whole_reports() if r.get("kind") == "call"]
        names = [c["name"] for c in calls]
        self.assertIn("office_available", names)
        read = next(c for c in calls if c["name"] == "read_office_path")
        self.assertEqual(read["args"]["path"], docx)
        convert = next(c for c in calls if c["name"] == "convert_office_pdf")
        self.assertEqual(convert["args"]["name"], "Quarterly report.docx")
        self.assertIsNone(convert["args"]["excelSettings"])
        save = next(c for c in calls if c["name"] == "save_pdf_as")
        self.assertEqual(save["args"]["suggestedName"], "Quarterly report.pdf")
        self.assertEqual(save["args"]["protectedPaths"], [docx])

        text = subprocess.run(["pdftotext", target, "-"], capture_output=True, text=True, timeout=30).stdout
        self.assertIn(LINE, text)
        self.assertIn("Second paragraph.", text)
        # The conversion's work folder and private office profile are gone.
        self.assertEqual([f for f in os.listdir(self.tmp) if f.startswith("zarvo-office-")], [])


if __name__ == "__main__":
    unittest.main()
