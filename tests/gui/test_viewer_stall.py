"""A file whose page never finishes drawing costs that file alone, in the real program under Xvfb:
the stuck file's worker is ended at its (shortened) time limit, and a good file opened right after
it gets its tab and its first page drawn; the stuck file's tab shows the page's error box. Two kinds
of stuck page: a form that draws itself twice (the drawing doubles at every level) and a content
stream of endless long strokes (each frame costs the engine far more than pdf.js's slice of it)."""

import os
import unittest
import zlib

from guitest import Session

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]

# Shortened time limits for the test; the program itself never sets them.
LIMITS_MS = 3000

# Run in the product page before its own scripts: shortens the limits, then follows the two tabs
# and reports when the good file's first page is drawn and what the stuck file's tab shows.
PROBE_SCRIPT = r"""
(function () {
  window.__zarvoTimeLimits = { loadMs: %(limit)d, renderMs: %(limit)d, parseMs: %(limit)d };
  const report = (o) => window.__ZARVO_SHELL__.invoke('zarvo_test_report', Object.assign({ kind: 'stallProbe' }, o));
  const started = Date.now();
  let goodAt = null;
  let clicked = false;
  const tabNamed = (name) => Array.from(document.querySelectorAll('.tabs .tab')).find((t) => t.querySelector('.tab-name')?.textContent.replace('●', '').trim() === name);
  const activeName = () => document.querySelector('.tabs .tab.active .tab-name')?.textContent.replace('●', '').trim();
  const firstPage = () => document.querySelector('.pages-stack .page-stage[data-page="1"]');
  (function poll() {
    const elapsed = Date.now() - started;
    if (goodAt === null && activeName() === 'good.pdf' && firstPage()?.querySelector('canvas.pdf-canvas')) goodAt = elapsed;
    if (goodAt !== null && !clicked) {
      const stuck = tabNamed('stuck.pdf');
      if (stuck) {
        stuck.querySelector('.tab-name').click();
        clicked = true;
      } else {
        return report({ goodAt, stuck: 'no tab', toast: document.querySelector('.toast-text')?.textContent ?? '' });
      }
    }
    if (clicked && activeName() === 'stuck.pdf') {
      const box = firstPage()?.querySelector('.render-error');
      if (box) return report({ goodAt, stuck: 'error box', text: box.textContent, buttons: Array.from(box.querySelectorAll('button'), (b) => b.textContent) });
      if (firstPage()?.querySelector('canvas.pdf-canvas')) return report({ goodAt, stuck: 'drawn' });
    }
    if (elapsed > 90000) return report({ goodAt, stuck: 'no answer', tabs: Array.from(document.querySelectorAll('.tabs .tab-name'), (t) => t.textContent) });
    setTimeout(poll, 100);
  })();
})();
""" % {"limit": LIMITS_MS}


def hand_written_pdf(objects):
    """A PDF of the numbered object bodies, with its cross-reference table."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    size = max(offsets) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def one_page(resources, content):
    return hand_written_pdf([
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources " + resources + b" /Contents 4 0 R >>"),
        (4, stream(b"", content)),
    ] + ([(5, stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Me 5 0 R >> >>",
                     b"0 0 1 rg 0 0 10 10 re f /Me Do /Me Do"))] if b"/Me" in resources else []))


def endless_strokes():
    """A page whose content inflates to 1 GB of long strokes: 1,000 copies of one deflate block of
    1 MB of them, each block complete in itself, behind a zlib header (no checksum is read)."""
    line = b"0 0 m 300 400 l 300 0 l 0 400 l S\n"
    chunk = line * ((1 << 20) // len(line))
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    last = zlib.compressobj(9, zlib.DEFLATED, -15).flush()
    data = b"\x78\x9c" + block * 1000 + last
    return hand_written_pdf([
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << >> /Contents 4 0 R >>"),
        (4, stream(b"/Filter /FlateDecode", data)),
    ])


# A form that draws itself twice: the drawing doubles at every level and never ends.
SELF_REFERENCING_FORM = one_page(b"<< /XObject << /Me 5 0 R >> >>", b"q /Me Do Q")
GOOD = one_page(b"<< >>", b"0 0.4 0.8 rg 30 30 240 340 re f")


class ViewerStallTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.s.start_display()
        self.files = os.path.join(self.s.root, "files")
        os.mkdir(self.files)

    def tearDown(self):
        self.s.close()

    def test_a_form_that_never_ends_costs_that_file_alone(self):
        self.check_stuck_file(SELF_REFERENCING_FORM)

    def test_an_endless_content_stream_costs_that_file_alone(self):
        self.check_stuck_file(endless_strokes())

    def check_stuck_file(self, stuck):
        for name, data in (("stuck.pdf", stuck), ("good.pdf", GOOD)):
            with open(os.path.join(self.files, name), "wb") as f:
                f.write(data)
        script = os.path.join(self.s.root, "probe.js")
        with open(script, "w", encoding="utf-8") as f:
            f.write(PROBE_SCRIPT)
        p = self.s.start(PRODUCTSHELL, ["stuck.pdf", "good.pdf"], cwd=self.files, extra_env={"ZARVO_TEST_SCRIPT": script})
        report = self.s.wait_report(lambda r: r.get("kind") == "stallProbe", timeout=120)
        print(f"stall probe: {report}")
        self.assertIsNotNone(report["goodAt"], report)
        self.assertEqual(report["stuck"], "error box", report)
        self.assertTrue(report["text"].startswith("Unable to render this page"), report)
        self.assertEqual(report["buttons"], ["Retry page", "Try PDF recovery"], report)
        self.assertIsNone(p.poll())


if __name__ == "__main__":
    unittest.main()
