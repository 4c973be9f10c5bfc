"""The real program under Xvfb: a 300-page PDF of more than 8 MiB opened by path shows page 1 drawn
from the native reader (the page's calls are recorded by the test shell)."""

import os
import unittest

from guitest import Session, pdf_of_objects

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]
PAGES = 300
# Page 1 carries a red box at 100..300 x 592..692 (points, origin bottom left) on a 612 x 792 page.
BOX = (100, 592, 300, 692)

# Waits for page 1's canvas and reports which renderer drew it and the colours at a few places.
PROBE_SCRIPT = r"""
(function () {
  const report = (o) => window.__ZARVO_SHELL__.invoke('zarvo_test_report', Object.assign({ kind: 'page1' }, o));
  const started = Date.now();
  (function poll() {
    const canvas = document.querySelector('.pages-stack .page-stage[data-page="1"] canvas.pdf-canvas[data-renderer]');
    if (canvas) {
      const ctx = canvas.getContext('2d');
      const at = (fx, fy) => Array.from(ctx.getImageData(Math.floor(canvas.width * fx), Math.floor(canvas.height * fy), 1, 1).data.slice(0, 3));
      report({ renderer: canvas.dataset.renderer, width: canvas.width, height: canvas.height, box: at(BOX_X, BOX_Y), outside: at(0.8, 0.8) });
    } else if (Date.now() - started > 120000) {
      report({ error: 'page 1 was not drawn' });
    } else {
      setTimeout(poll, 100);
    }
  })();
})();
"""


def large_pdf(path):
    """PAGES pages; page 1 with the red box, the others with a grey bar; an unused stream of
    8.5 MiB makes the file large, as a scanned document would be."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for n in range(PAGES):
        content = (b"1 0 0 rg %d %d %d %d re f" % (BOX[0], BOX[1], BOX[2] - BOX[0], BOX[3] - BOX[1]) if n == 0
                   else b"0.5 g 50 50 %d 20 re f" % (100 + n))
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        content_ref = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>" % content_ref)
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % PAGES
    filler = os.urandom(8 * 1024 * 1024 + 512 * 1024)
    objects.append(b"<< /Length %d >>\nstream\n" % len(filler) + filler + b"\nendstream")
    out = pdf_of_objects(objects, b"1.7")
    with open(path, "wb") as f:
        f.write(out)
    return len(out)


class NativeReaderTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.s.start_display()

    def tearDown(self):
        self.s.close()

    def test_large_pdf_opened_by_path_is_drawn_natively(self):
        path = os.path.join(self.s.root, "scanned.pdf")
        size = large_pdf(path)
        self.assertGreaterEqual(size, 8 * 1024 * 1024)
        script = os.path.join(self.s.root, "probe.js")
        box_x = (BOX[0] + BOX[2]) / 2 / 612
        box_y = (792 - (BOX[1] + BOX[3]) / 2) / 792
        with open(script, "w", encoding="utf-8") as f:
            f.write(PROBE_SCRIPT.replace("BOX_X", repr(box_x)).replace("BOX_Y", repr(box_y)))
        p = self.s.start(PRODUCTSHELL, [path], extra_env={"ZARVO_TEST_SCRIPT": script})

        drawn = self.s.wait_report(lambda r: r.get("kind") == "page1", timeout=180)
        self.assertNotIn("error", drawn, drawn)
        calls = [r for r in self.s.reports() if r.get("kind") == "call"]
        names = [c["name"] for c in calls]
        opens = [c["args"] for c in calls if c["name"] == "open_native_reader"]
        self.assertEqual(opens, [{"path": path}], names)
        renders = [c["args"]["request"] for c in calls if c["name"] == "render_native_reader"]
        self.assertTrue(any(r["page"] == 1 for r in renders), renders)
        # The probe starts beside the read, before the file's bytes arrive.
        self.assertLess(names.index("open_native_reader"), names.index("read_pdf_path"), names)
        # PDFium sits beside the program (the set-up places it); without it the fallback serves.
        library = os.path.join(os.path.dirname(PRODUCTSHELL), "pdfium", "bin", "libpdfium.so")
        self.assertEqual(drawn["renderer"], "pdfium" if os.path.exists(library) else "native", drawn)
        r, g, b = drawn["box"]
        self.assertTrue(r > 200 and g < 60 and b < 60, drawn)
        self.assertTrue(all(v > 235 for v in drawn["outside"]), drawn)
        self.assertNotIn("close_native_reader", names)
        self.assertIsNone(p.poll())


if __name__ == "__main__":
    unittest.main()
