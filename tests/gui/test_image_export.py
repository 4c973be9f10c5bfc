"""PDF to JPG / PNG in the real program under Xvfb: a three-page PDF opened by path is exported at
150 DPI as JPG (and, in a second run, as PNG) from the converter menu; the screen shows its
progress page by page, the folder dialog is answered with the keyboard once it is shown, and the folder "Exported
Images" holds one image per page, in page order, of the page's size at that resolution and showing
that page. The pages carry no annotation, so the native renderer writes each JPEG itself: the page
asks it for every page at the export's size and quality."""

import os
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from guitest import CONVERTED_FILES_DIALOG, pdf_of_objects, started_session  # noqa: E402
from pagedriver import page_script  # noqa: E402

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]
# Each page is Letter with a box of its own colour over 100..300 x 400..600 points (origin bottom left).
COLOURS = [(1, 0, 0), (0, 0.6, 0), (0, 0, 1)]
BOX = (100, 400, 300, 600)
SIGNATURES = {"jpg": b"\xff\xd8\xff", "png": b"\x89PNG"}

# Runs in the product page before its own scripts: waits for the opened document, opens PDF to
# JPG / PNG, chooses the format FORMAT, presses "Convert to Images" once the document is listed, and
# reports every status the screen shows until it is idle again (the folder dialog is answered by
# the test).
DRIVER_SCRIPT = r"""
  const q = (selector) => document.querySelector(selector);
  const screen = () => q('.merge-workspace:not([hidden]) .image-screen[data-image-mode="pdf"]');
  const byText = (selector, text) => Array.from(document.querySelectorAll(selector)).find((e) => e.textContent.trim() === text);
  (async () => {
    await until('start-up', () => q('.app[data-started=true]'), 60);
    await until('page 1 drawn', () => q('.pages-stack .page-stage[data-page="1"] canvas.pdf-canvas'), 120);
    (await until('Convert card', () => q('.zarvo-tool-card[data-tool-id="convert"]'), 30)).click();
    (await until('converter button', () => q('.merge-workspace:not([hidden]) .converter-button'), 30)).click();
    (await until('PDF to JPG entry', () => byText('.converter-menu button', 'PDF to JPG / PNG'), 30)).click();
    await until('the document listed', () => screen() && screen().querySelector('.pdf-strip-item:not(.waiting)'), 120);
    const format = screen().querySelector('.image-settings select');
    if (format.value !== 'FORMAT') {
      // As a choice in the list does: the value changes, then the change event.
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(format, 'FORMAT');
      format.dispatchEvent(new Event('change', { bubbles: true }));
      await until('FORMAT chosen', () => screen().querySelector('.image-settings select').value === 'FORMAT', 30);
    }
    const run = await until('Convert to Images', () => { const b = screen() && screen().querySelector('.export-run'); return b && !b.disabled && b; }, 60);
    const statuses = [];
    const note = () => {
      const s = screen() && screen().querySelector('.export-status');
      const text = s ? s.textContent.trim() : '';
      if (text && statuses[statuses.length - 1] !== text) statuses.push(text);
    };
    const watch = new MutationObserver(note);
    watch.observe(document.body, { subtree: true, childList: true, characterData: true });
    run.click();
    note();
    report({ step: 'pressed' });
    await until('the run started', () => statuses.length > 0, 60);
    const saved = await until('the saved folder', () => screen() && screen().querySelector('.image-saved'), 240);
    watch.disconnect();
    report({ step: 'done', statuses, saved: saved.textContent });
  })().catch((e) => report({ step: 'failed', error: String(e) }));
"""


def three_page_pdf():
    """Letter pages, each with a heading and a filled box of its own colour."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for n, (r, g, b) in enumerate(COLOURS, start=1):
        content = (b"BT /F1 24 Tf 72 700 Td (Page %d) Tj ET %g %g %g rg %d %d %d %d re f"
                   % (n, r, g, b, BOX[0], BOX[1], BOX[2] - BOX[0], BOX[3] - BOX[1]))
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R >> >> >>" % len(objects))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(kids)
    return pdf_of_objects(objects)


def pixel(image, x, y):
    data, n, stride = image.get_pixels(), image.get_n_channels(), image.get_rowstride()
    at = y * stride + x * n
    return tuple(data[at:at + 3])


class ImageExportTest(unittest.TestCase):
    def test_pdf_to_jpg_shows_progress_and_saves_each_page(self):
        s = self.export("jpg")
        # Each page was asked of the native renderer as a JPEG of the export's size and quality.
        asked = [(c["args"]["request"]["page"], c["args"]["request"]["width"], c["args"]["request"]["height"],
                  c["args"]["request"]["crop"], c["args"]["image"])
                 for c in s.calls("render_native_reader") if "image" in c["args"]]
        self.assertEqual(asked, [(n, 1275, 1650, [0, 0, 1, 1], {"format": "jpeg", "quality": 85}) for n in (1, 2, 3)])

    def test_pdf_to_png_saves_each_page(self):
        s = self.export("png")
        # PNG files are encoded by the page; no image file is asked of the native renderer.
        self.assertEqual([c for c in s.calls("render_native_reader") if "image" in c["args"]], [])

    def export(self, fmt):
        """Exports the three pages in the format and checks the progress, the names and each image."""
        s = started_session(self)
        downloads = s.downloads_folder()
        path = s.write_file("Report.pdf", three_page_pdf())
        script = s.write_file("driver.js", page_script("export", DRIVER_SCRIPT.replace("FORMAT", fmt)))
        p = s.start(PRODUCTSHELL, [path], extra_env={"ZARVO_TEST_SCRIPT": script})
        s.wait_step("export", "pressed", 300)

        # The folder dialog opens in the output folder (Downloads); once it is shown, Return in it
        # chooses that folder.
        dialog = s.file_dialog(CONVERTED_FILES_DIALOG, 240)
        self.assertEqual(len(s.calls("save_converter_outputs")), 1)
        s.press_in_dialog(dialog, "Return")
        done = s.wait_step("export", "done", 240)
        self.assertIsNone(p.poll(), "the program runs on")
        folder = os.path.join(downloads, "Exported Images")

        progress = [t for t in done["statuses"] if t.startswith("Converting…")]
        self.assertEqual([t for t in progress if "/" in t], ["Converting… 1 / 3", "Converting… 2 / 3", "Converting… 3 / 3"],
                         done["statuses"])
        self.assertIn("Choose where to save…", done["statuses"])
        self.assertIn("Exported Images", done["saved"])

        names = sorted(os.listdir(folder))
        self.assertEqual(names, [f"Report-page-{n}.{fmt}" for n in (1, 2, 3)])
        call = s.calls("save_converter_outputs")[0]["args"]
        self.assertEqual([f["name"] for f in call["files"]], names)
        self.assertEqual(call["folderName"], "Exported Images")
        for n, colour in enumerate(COLOURS, start=1):
            with self.subTest(page=n):
                file = os.path.join(folder, f"Report-page-{n}.{fmt}")
                with open(file, "rb") as f:
                    self.assertEqual(f.read(len(SIGNATURES[fmt])), SIGNATURES[fmt])
                image = GdkPixbuf.Pixbuf.new_from_file(file)
                # Letter at 150 DPI.
                self.assertEqual((image.get_width(), image.get_height()), (1275, 1650))
                scale = 150 / 72
                centre = pixel(image, int((BOX[0] + BOX[2]) / 2 * scale), int((792 - (BOX[1] + BOX[3]) / 2) * scale))
                for got, want in zip(centre, colour):
                    self.assertAlmostEqual(got, want * 255, delta=40, msg=(n, centre))
                self.assertTrue(all(v > 235 for v in pixel(image, 1200, 1600)), n)
        return s


if __name__ == "__main__":
    unittest.main()
