"""The real program under Xvfb: a 300-page PDF of more than 8 MiB opened by path shows page 1 drawn
from the native reader (the page's calls are recorded by the test shell); and the program as
`cmake --install` lays it out draws such a file with its own render helper."""

import os
import subprocess
import tempfile
import time
import unittest

from guitest import Session, pdf_of_objects

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]
BUILD_DIR = os.environ.get("ZARVO_BUILD_DIR", "")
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


# The largest solid red rectangle on the display, as "width height" in pixels ("0 0" for none): the
# widest run of red pixels in a row, and how many rows next to it hold the same run.
SCREEN_RED = r"""
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
data, n, stride = shot.get_pixels(), shot.get_n_channels(), shot.get_rowstride()
runs = []
for y in range(shot.get_height()):
    row = data[y * stride:y * stride + shot.get_width() * n]
    best, start = (0, 0), None
    for x in range(shot.get_width()):
        red = row[x * n] > 200 and row[x * n + 1] < 60 and row[x * n + 2] < 60
        if red and start is None:
            start = x
        if start is not None and (not red or x == shot.get_width() - 1):
            end = x + 1 if red else x
            best = max(best, (end - start, start))
            start = None
    runs.append(best)
width, left = max(runs)
same = [abs(w - width) <= 2 and abs(x - left) <= 2 for w, x in runs]
top = same.index(True) if width else 0
height = 0
while width and top + height < len(same) and same[top + height]:
    height += 1
print(width, height)
"""


class InstalledProgramTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.s.start_display()

    def tearDown(self):
        self.s.close()

    def red_on_screen(self):
        out = subprocess.run(["/usr/bin/python3", "-c", SCREEN_RED], env=self.s.env(), capture_output=True,
                             text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        width, height = (int(v) for v in out.stdout.split())
        return width, height

    def helper_of(self, pid, helper):
        for child in self.s.descendants(pid):
            try:
                if os.readlink(f"/proc/{child}/exe") == helper:
                    return child
            except OSError:
                pass
        return None

    @unittest.skipUnless(BUILD_DIR, "needs the build folder")
    def test_the_installed_program_draws_a_large_file_with_its_render_helper(self):
        stage = tempfile.mkdtemp(prefix="zarvo-destdir-", dir=self.s.root)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=stage),
                       check=True, capture_output=True, timeout=300)
        folder = os.path.join(stage, "usr", "zarvo-pdf")
        program = os.path.join(folder, "zarvo-pdf")
        helper = os.path.join(folder, "zarvo-reader-helper")
        library = os.path.join(folder, "pdfium", "bin", "libpdfium.so")
        for path in (program, helper):
            self.assertTrue(os.access(path, os.X_OK), path)
        self.assertTrue(os.path.isfile(library))

        path = os.path.join(self.s.root, "scanned.pdf")
        size = large_pdf(path)
        p = self.s.start(program, [path], cwd=self.s.root)
        deadline = time.time() + 180
        found, red = None, (0, 0)
        while time.time() < deadline:
            self.assertIsNone(p.poll(), "the installed program ended")
            found = found or self.helper_of(p.pid, helper)
            if found:
                self.assertTrue(os.path.exists(f"/proc/{found}"), "the render helper ended")
                red = self.red_on_screen()
                if red[0] >= 100:
                    break
            time.sleep(0.5)
        self.assertIsNotNone(found, "the installed program started no render helper from " + helper)
        # The helper runs the installed PDFium and has read the whole document: the native
        # reader's session serves the page, which then draws from it only.
        with open(f"/proc/{found}/maps", encoding="utf-8", errors="replace") as f:
            self.assertIn(library, f.read())
        with open(f"/proc/{found}/io", encoding="utf-8") as f:
            read = int(next(line for line in f if line.startswith("rchar:")).split()[1])
        self.assertGreaterEqual(read, size)
        # The box is 200 x 100 points: on screen a solid red rectangle twice as wide as high.
        width, height = red
        self.assertGreaterEqual(width, 100, red)
        self.assertAlmostEqual(width / height, 2, delta=0.1, msg=red)

if __name__ == "__main__":
    unittest.main()
