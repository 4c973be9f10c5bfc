"""Scrolling a long document back and forth keeps the web process's memory bounded, in the real
program under Xvfb: a long document (opened by a second start, as a user hands it over) is
scrolled from top to bottom and back several times, thumbnails shown. Once the first pass has
drawn every page, further passes must not leave anything lasting, and what the scrolling keeps
must stay bounded. The bounds are wide, so that the test does not flake; bench/soak holds the
tight figures. The page's own count of canvas pixels is exact: those outside the document are the
preview frames, which must keep within their budget."""

import unittest

from documentrounds import LongDocumentCase

PASSES = 3
# After a pass the page waits for the dropping of canvases to pause before it asks the web process
# to give memory back, which waits for a quiet moment in its turn: the figure counts as settled
# once it stayed still for longer than both, in seconds.
STILL_S = 6
# Settled level after the last pass minus after the first, and after the last pass minus before
# scrolling, in MB. What scrolling may keep is the caches' budgets: the 32 MiB of preview frames,
# and about as much again for the text and page objects the document keeps of the pages it showed.
# Without the web process being told to give back what the pages it drew and dropped left with
# its allocators, it keeps 75-80 MB here.
GROWTH_AFTER_FIRST_PASS_MB = 30
SCROLL_GROWTH_MB = 64
# The preview frames' budget, in bytes of pixels.
FRAME_BUDGET_BYTES = 32 * 1024 * 1024


class ScrollMemoryTest(LongDocumentCase):
    PAGES = 200
    NAME = "long-200.pdf"

    def test_scrolling_back_and_forth_keeps_memory_bounded(self):
        app = self.app
        app.start()
        self.assertIsNotNone(app.open(self.NAME, timeout=120), f"{self.NAME} did not open")
        before = app.settled_web_mb(stable_s=STILL_S)
        print(f"page before scrolling: {app.census()}")
        levels = []
        for _ in range(PASSES):
            app.scroll(1)
            levels.append(app.settled_web_mb(stable_s=STILL_S))
        print(f"web process: {before:.0f} MB before scrolling; settled after each pass: "
              + ", ".join(f"{m:.0f}" for m in levels) + " MB")
        held = app.census()
        print(f"page after scrolling: {held}")
        self.assertLessEqual(levels[-1] - levels[0], GROWTH_AFTER_FIRST_PASS_MB,
                             f"the web process keeps growing pass after pass: {levels} MB, {before:.0f} MB before")
        self.assertLessEqual(levels[-1] - before, SCROLL_GROWTH_MB,
                             f"scrolling keeps memory beyond the caches' budgets: {levels} MB, {before:.0f} MB before")
        self.assertGreater(held["detachedCanvasBytes"], 0, f"no preview frame was kept: {held}")
        self.assertLessEqual(held["detachedCanvasBytes"], FRAME_BUDGET_BYTES,
                             f"canvases outside the page hold more than the preview frames' budget: {held}")
        v = app.view()
        self.assertEqual(v["active"], self.NAME)
        self.assertTrue(v["drawn"], f"the page in view is not drawn after scrolling: {v}")
        self.assertIsNone(app.proc.poll())


if __name__ == "__main__":
    unittest.main()
