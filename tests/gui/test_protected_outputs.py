"""A PDF protected with an owner password only, opened by path in the real program under Xvfb: it
opens without a prompt; Compress finds no further reduction and saves the file exactly as it came;
Reorder's output, saved through the native save dialog, is protected again as the original was
(AES-256, no user password, the same permissions), as qpdf shows."""

import os
import subprocess
import unittest

from guitest import pdf_of_objects, started_session
from pagedriver import page_script

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]

# Runs in the product page before its own scripts: waits for the opened document, compresses it,
# then reorders it, saving each result; reports each step. The save dialogs are answered by the test.
DRIVER_SCRIPT = r"""
  const q = (selector) => document.querySelector(selector);
  const shown = '.merge-workspace:not([hidden]) .tool-screen:not([hidden])';
  const idle = () => until('the tool to finish', () => !q('.merge-workspace[data-busy]'), 120);
  (async () => {
    await until('start-up', () => q('.app[data-started=true]'), 60);
    await until('the document tab', () => q('.tabs .tab'), 60);
    report({ step: 'opened', prompt: !!q('.password-open-dialog') });
    (await until('Compress card', () => q('.zarvo-ribbon .fixed-tools .zarvo-tool-card[data-tool-id="compress"]'), 20)).click();
    await until('the document listed', () => q(shown + ' .compress-card'), 60);
    await idle();
    q(shown + ' .compress-start').click();
    const state = await until('compressed', () => { const s = q(shown + ' .compress-state'); return s && /done|unchanged|error/.test(s.className) && s; }, 120);
    report({ step: 'compressed', state: state.className });
    await idle();
    q(shown + ' .compress-save').click();
    const first = await until('compressed file saved', () => q(shown + ' .saved-result-line'), 120);
    report({ step: 'saved-compressed', text: first.textContent });
    await idle();
    Array.from(document.querySelectorAll('.zarvo-tools-nav > button')).find((b) => b.textContent.trim() === 'Reorder').click();
    await until('reorder loaded', () => document.querySelectorAll(shown + ' .reorder-card').length === 2, 60);
    await idle();
    q(shown + ' .merge-save').click();
    const second = await until('reordered file saved', () => q(shown + ' .saved-result-line'), 120);
    report({ step: 'saved-reordered', text: second.textContent });
  })().catch((e) => report({ step: 'failed', error: String(e) }));
"""


def text_pdf(lines):
    """A PDF with one page per line of text."""
    pages = len(lines)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(pages)), pages),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for i, line in enumerate(lines):
        content = b"BT /F1 18 Tf 30 150 Td (%s) Tj ET" % line.encode()
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * i))
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    return pdf_of_objects(objects)


def show_encryption(path):
    """qpdf --show-encryption's lines."""
    r = subprocess.run(["qpdf", "--show-encryption", path], capture_output=True, text=True, timeout=30)
    return [line for line in (r.stdout + r.stderr).splitlines() if line]


class ProtectedOutputsTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)
        self.files = self.s.folder("files")
        self.downloads = self.s.downloads_folder()

    def wait_step(self, step, timeout):
        return self.s.wait_step("protected", step, timeout)

    def accept_save_dialog(self, call_number, target):
        """Accepts the native save dialog of the call_number-th save_pdf_as; target must then exist."""
        self.assertTrue(self.s.accept_save_dialog(call_number, target), f"{target} was saved")

    def test_outputs_of_an_owner_protected_file_keep_its_protection(self):
        plain = os.path.join(self.files, "plain.pdf")
        with open(plain, "wb") as f:
            f.write(text_pdf(["Protected one", "Protected two"]))
        original = os.path.join(self.files, "owner.pdf")
        subprocess.run(["qpdf", "--encrypt", "", "OWNER", "256", "--print=none", "--extract=n", "--", plain, original], check=True, timeout=30)
        with open(original, "rb") as f:
            original_bytes = f.read()
        granted = [line for line in show_encryption(original) if line.endswith("allowed")]
        self.assertIn("print low resolution: not allowed", granted)
        self.assertIn("modify annotations: allowed", granted)

        script = self.s.write_file("driver.js", page_script("protected", DRIVER_SCRIPT))
        self.s.start(PRODUCTSHELL, ["owner.pdf"], cwd=self.files, extra_env={"ZARVO_TEST_SCRIPT": script})

        opened = self.wait_step("opened", 120)
        self.assertFalse(opened["prompt"], "no password prompt")
        compressed = self.wait_step("compressed", 180)
        self.assertIn("unchanged", compressed["state"])
        compressed_path = os.path.join(self.downloads, "owner-compressed.pdf")
        self.accept_save_dialog(1, compressed_path)
        self.wait_step("saved-compressed", 60)
        reordered_path = os.path.join(self.downloads, "owner-reordered.pdf")
        self.accept_save_dialog(2, reordered_path)
        self.wait_step("saved-reordered", 60)

        # No further reduction: the file exactly as it came.
        with open(compressed_path, "rb") as f:
            self.assertEqual(f.read(), original_bytes)
        # The reordered file is protected again as the original: AES-256, no user password, the
        # same permissions, and it still holds both pages.
        shown = show_encryption(reordered_path)
        for line in ("R = 6", "User password = ", "stream encryption method: AESv3", "file encryption method: AESv3"):
            self.assertIn(line, shown)
        self.assertEqual([line for line in shown if line.endswith("allowed")], granted)
        text = subprocess.run(["pdftotext", reordered_path, "-"], capture_output=True, text=True, timeout=30).stdout
        self.assertIn("Protected one", text)
        self.assertIn("Protected two", text)

        saves = [r["args"] for r in self.s.calls("save_pdf_as")]
        self.assertEqual([s["suggestedName"] for s in saves], ["owner-compressed.pdf", "owner-reordered.pdf"])
        self.assertEqual([s["protectedPaths"] for s in saves], [[original], [original]])


if __name__ == "__main__":
    unittest.main()
