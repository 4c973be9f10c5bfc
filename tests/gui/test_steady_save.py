"""Saving in the real program under Xvfb never blanks the shown page or its thumbnail: from Ctrl+S
until both are drawn again from the saved document, every frame the page paints still shows the
page's picture at the page's and the thumbnail's centre."""

import os
import unittest

from guitest import pdf_of_objects, started_session
from pagedriver import PageDriver


def boxed_pdf(pages=2):
    """Letter pages, each a large dark blue box around the page's centre and a line of text."""
    content = b"0.1 0.2 0.6 rg 72 150 468 450 re f\nBT /F1 24 Tf 72 700 Td (Steady page) Tj ET\n"
    kids = " ".join("%d 0 R" % (5 + i) for i in range(pages)).encode()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    for _ in range(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>")
    return pdf_of_objects(objects)


# The test's own page operations. `watch` follows every painted frame from the save on: for the
# first page and its thumbnail, the canvas on top at the stage's centre must exist and show the box's
# blue there. It ends when the saved notice is shown and both have shown a canvas drawn after the
# save for 20 frames, or after 120 s; `watched` answers its result once it has ended.
OPS = r"""(() => {
  const targets = {
    page: () => document.querySelector('.pages-stack .page-stage[data-page="1"]'),
    thumbnail: () => document.querySelector('.thumb-list .thumb-stage[data-page="1"]'),
  };
  // The canvas on top at the stage's centre, and whether it shows the box's blue there.
  function shownCanvas(stage) {
    if (!stage) return null;
    const r = stage.getBoundingClientRect();
    const cx = r.left + r.width / 2;
    const cy = r.top + r.height / 2;
    const canvases = Array.from(stage.querySelectorAll('canvas')).reverse();
    for (const c of canvases) {
      const b = c.getBoundingClientRect();
      if (b.width < 1 || b.height < 1 || cx < b.left || cx >= b.right || cy < b.top || cy >= b.bottom) continue;
      if (getComputedStyle(c).visibility === 'hidden' || getComputedStyle(c).display === 'none') continue;
      const x = Math.floor(((cx - b.left) / b.width) * c.width);
      const y = Math.floor(((cy - b.top) / b.height) * c.height);
      const [red, green, blue] = c.getContext('2d').getImageData(x, y, 1, 1).data;
      return { canvas: c, blue: blue > 100 && red < 90 && green < 110 };
    }
    return null;
  }
  const savedShown = () => (document.querySelector('.toast')?.textContent || '').includes('Saved');
  return {
    // Both drawn, and no notice of an earlier save on screen: it stays until closed, and the next
    // save would announce the same text.
    ready() {
      if (savedShown()) document.querySelector('.toast button[aria-label="Close"]')?.click();
      return !savedShown() && Object.values(targets).every((find) => shownCanvas(find())?.blue);
    },
    watch() {
      const before = {};
      for (const [name, find] of Object.entries(targets)) {
        const shown = shownCanvas(find());
        if (!shown || !shown.blue) throw new Error(name + ' is not drawn before the save');
        before[name] = shown.canvas;
      }
      const result = { frames: 0, blank: { page: 0, thumbnail: 0 }, firstBlank: {}, fresh: { page: 0, thumbnail: 0 }, saved: false, done: false };
      window.__steady = result;
      const started = performance.now();
      (function frame() {
        result.frames++;
        const elapsed = Math.round(performance.now() - started);
        result.saved = result.saved || savedShown();
        for (const [name, find] of Object.entries(targets)) {
          const shown = shownCanvas(find());
          if (!shown || !shown.blue) {
            result.blank[name]++;
            if (result.firstBlank[name] === undefined) result.firstBlank[name] = { at: elapsed, canvas: !!shown };
          } else if (shown.canvas !== before[name]) {
            result.fresh[name]++;
          }
        }
        if ((result.saved && result.fresh.page >= 20 && result.fresh.thumbnail >= 20) || elapsed > 120000) {
          result.done = true;
          result.ms = elapsed;
          return;
        }
        requestAnimationFrame(frame);
      })();
      return true;
    },
    watched() {
      return window.__steady && window.__steady.done ? window.__steady : null;
    },
  };
})()"""


class SteadySaveTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)
        self.files = self.s.folder("files")
        with open(os.path.join(self.files, "boxed.pdf"), "wb") as f:
            f.write(boxed_pdf())
        self.page = PageDriver(self.s, self.files, ["boxed.pdf"], ops=OPS)

    def test_save_keeps_the_page_and_the_thumbnail_shown(self):
        self.page.wait("the page", "exists", '.page-stage[data-page="1"] canvas.pdf-canvas')
        self.page.wait("the thumbnail", "exists", '.thumb-stage[data-page="1"] canvas.thumb-canvas')
        for attempt in range(2):
            # Both drawn, and the notice of the save before closed.
            self.page.wait("the page and its thumbnail drawn", "ready", timeout=180)
            self.page.run("watch")
            self.page.key("ctrl+s")
            result = self.page.wait("the watch to end", "watched", timeout=180)
            print("save %d: %s" % (attempt + 1, result))
            self.assertTrue(result["saved"], result)
            self.assertGreaterEqual(result["fresh"]["page"], 20, result)
            self.assertGreaterEqual(result["fresh"]["thumbnail"], 20, result)
            self.assertEqual(result["blank"], {"page": 0, "thumbnail": 0}, result)


if __name__ == "__main__":
    unittest.main()
