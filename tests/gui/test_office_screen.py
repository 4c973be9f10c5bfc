"""The Word to PDF screen of the real page in the real program under Xvfb: a .docx made here is
dropped on the screen, read and converted by the back-end with LibreOffice, and saved through the
native save dialog; the saved PDF is checked with poppler's tools."""

import json
import os
import subprocess
import unittest
import zipfile

from guitest import started_session
from pagedriver import page_script

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]

LINE = "Zarvo shell conversion 5813"

# Runs in the product page before its own scripts: opens the Word screen from Home's Convert card
# and the converter menu, hands the document over as the shell hands a dropped file, converts it
# and reports each step. The save dialog is answered by the test.
DRIVER_SCRIPT = r"""
  const DOCX = %s;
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
        self.s = started_session(self)
        self.tmp = self.s.folder("tmp")
        self.docs = self.s.folder("docs")
        self.downloads = self.s.downloads_folder()

    def wait_step(self, step, timeout):
        return self.s.wait_step("word", step, timeout)

    def test_word_screen_converts_and_saves_a_docx_with_libreoffice(self):
        docx = os.path.join(self.docs, "Quarterly report.docx")
        make_docx(docx, LINE)
        script = self.s.write_file("driver.js", page_script("word", DRIVER_SCRIPT % json.dumps(docx)))
        self.s.start(PRODUCTSHELL, [], extra_env={"ZARVO_TEST_SCRIPT": script, "TMPDIR": self.tmp})

        self.wait_step("converting", 120)
        converted = self.wait_step("converted", 240)
        self.assertEqual(converted["state"], "done", converted)

        # The native save dialog opens in Downloads with the suggested name; Return accepts it.
        target = os.path.join(self.downloads, "Quarterly report.pdf")
        self.assertTrue(self.s.accept_save_dialog(1, target), "the PDF was saved")
        saved = self.wait_step("saved", 60)
        self.assertIn(self.downloads, saved["text"])

        calls = [r for r in self.s.reports() if r.get("kind") == "call"]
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
