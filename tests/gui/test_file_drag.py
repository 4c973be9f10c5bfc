"""Files dragged onto the real program under Xvfb from a real GTK drag source (drag_source.py),
moved with the real mouse through xdotool: the drop overlay shows while the files hover over the
window and goes when they leave, nothing is opened or even asked of the source before the drop,
and a drop opens each PDF once; in the tools screen the drop goes to the merge list."""

import os
import time
import unittest

from guitest import ask, one_line_pdf, started_session

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]
HERE = os.path.dirname(os.path.abspath(__file__))

# Where the drag source stands (the program's window fills 0..1320 x 0..840 of the 1600 x 1000 screen).
SOURCE_AT = (1380, 300)
GRAB = (1440, 360)
OVER_PAGE = (660, 500)

# Runs in the page before its own scripts: reports what the page shows whenever it changes, and
# carries out the test's requests (open a tool screen) from the inbox. "at" is where the file drag
# the shell last told the page of was, in the window: the page's own handler takes each drag event
# right after this script's.
WATCH_SCRIPT = r"""
(function () {
  const report = (o) => window.__ZARVO_SHELL__.invoke('zarvo_test_report', Object.assign({ kind: 'view' }, o));
  let at = null;
  window.__ZARVO_SHELL__.onFileDrop((e) => {
    if (e.position) at = [e.position.x, e.position.y];
  });
  let last = '';
  function state() {
    return {
      started: !!document.querySelector('.app[data-started=true]'),
      at,
      overlay: !!document.querySelector('.pdf-window-drop'),
      tabs: document.querySelectorAll('.tabs .tab').length,
      toolHost: !!document.querySelector('.merge-workspace:not([hidden])'),
      dropOver: !!document.querySelector('.merge-workspace.drop-over'),
      mergeRows: document.querySelectorAll('.merge-file').length,
      drawn: !!document.querySelector('.pages-stack .page-stage canvas.pdf-canvas'),
    };
  }
  async function requests() {
    for (const r of await window.__ZARVO_SHELL__.invoke('zarvo_test_inbox', {})) {
      if (r.open) document.querySelector('.home .zarvo-tool-card[data-tool-id="' + r.open + '"]').click();
    }
  }
  (function poll() {
    const text = JSON.stringify(state());
    if (text !== last) {
      last = text;
      report(JSON.parse(text));
    }
    requests().finally(() => setTimeout(poll, 50));
  })();
})();
"""


class FileDragTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)
        self.inbox = self.s.folder("inbox")
        self.pdf = self.s.write_file("Dropped file.pdf", one_line_pdf("Dropped"))
        self.source_log = os.path.join(self.s.root, "source.log")
        script = self.s.write_file("watch.js", WATCH_SCRIPT)
        self.s.start(PRODUCTSHELL, [], extra_env={"ZARVO_TEST_SCRIPT": script, "ZARVO_TEST_INBOX": self.inbox})
        self.s.start("/usr/bin/python3", [os.path.join(HERE, "drag_source.py"), self.source_log,
                                          str(SOURCE_AT[0]), str(SOURCE_AT[1]), self.pdf])
        self.wait_view(lambda v: v["started"], 90)
        self.wait_source("ready", "the drag source is shown")

    # ---- what the page and the source report ---------------------------------------------------
    def view(self):
        views = [r for r in self.s.reports() if r.get("kind") == "view"]
        return views[-1] if views else None

    def wait_view(self, predicate, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            v = self.view()
            if v and predicate(v):
                return v
            time.sleep(0.05)
        self.fail(f"the page did not reach the expected state; last: {self.view()}")

    def wait_source(self, line, what, count=1, timeout=60):
        """Waits until the source has noted `line` `count` times."""
        deadline = time.time() + timeout
        while self.source_lines().count(line) < count:
            if time.time() > deadline:
                self.fail(f"{what}: the source noted {self.source_lines()}")
            time.sleep(0.05)

    def source_lines(self):
        try:
            with open(self.source_log, encoding="utf-8") as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    # ---- the real mouse ------------------------------------------------------------------------
    def move(self, to, steps=12):
        """Moves the real pointer to `to` in steps; the X server hands the motions to the drag in
        turn, and what a test looks for after a move it waits for."""
        x0, y0 = self.at
        for i in range(1, steps + 1):
            x = x0 + (to[0] - x0) * i // steps
            y = y0 + (to[1] - y0) * i // steps
            self.s.xdotool("mousemove", str(x), str(y))
        self.at = to

    def start_drag(self):
        self.at = GRAB
        self.s.xdotool("mousemove", str(GRAB[0]), str(GRAB[1]))
        self.s.xdotool("mousedown", "1")
        self.wait_source("press", "the button pressed on the source")
        self.move((GRAB[0] - 20, GRAB[1] + 10), steps=4)  # past the drag threshold
        self.wait_source("begin", "the drag started")

    def release(self):
        self.s.xdotool("mouseup", "1")

    def handled_motion(self, to):
        """Moves the dragged files on to `to`, over the window, and waits until the page has been
        told of the drag there: the program has handled every motion before it by then."""
        x0, y0 = self.s.window_origin("Zarvo PDF")
        self.move(to, steps=1)
        return self.wait_view(lambda v: v["at"] is not None and abs(v["at"][0] - (to[0] - x0)) <= 2
                              and abs(v["at"][1] - (to[1] - y0)) <= 2, 20)

    # ---- the tests -----------------------------------------------------------------------------
    def test_hover_shows_the_overlay_and_opens_nothing_leave_hides_it_drop_opens_once(self):
        self.start_drag()
        self.move(OVER_PAGE)
        self.wait_view(lambda v: v["overlay"], 10)
        # Hovering over the window: nothing is opened, nor asked of the source.
        v = self.handled_motion((OVER_PAGE[0] + 30, OVER_PAGE[1] + 20))
        self.assertEqual(v["tabs"], 0)
        self.assertTrue(v["overlay"])
        self.assertEqual(self.s.calls("read_pdf_path"), [])
        self.assertNotIn("get", self.source_lines())

        # Out of the window again: the overlay goes.
        self.move((1450, 700))
        self.wait_view(lambda v: not v["overlay"], 10)
        # Back in and dropped: one tab, one read, the list asked for once.
        self.move(OVER_PAGE)
        self.wait_view(lambda v: v["overlay"], 10)
        self.release()
        self.wait_view(lambda v: v["tabs"] == 1 and not v["overlay"], 30)
        # The drag ends at the source once the window has taken the drop: by then the source has
        # served every request for its files, the hover's included. The opened document shows its
        # page: its opening is over.
        self.wait_source("end", "the drag ended")
        v = self.wait_view(lambda v: v["drawn"], 30)
        self.assertEqual(v["tabs"], 1, v)
        self.assertEqual([c["args"]["path"] for c in self.s.calls("read_pdf_path")], [self.pdf])
        self.assertEqual(self.source_lines().count("get"), 1)

    def test_a_drag_released_outside_the_window_opens_nothing(self):
        self.start_drag()
        self.move(OVER_PAGE)
        self.wait_view(lambda v: v["overlay"], 10)
        self.move((1450, 700))
        self.wait_view(lambda v: not v["overlay"], 10)
        self.release()
        # Ended: a drop on the window would have asked the source for its files before that.
        self.wait_source("end", "the drag ended")
        self.assertNotIn("get", self.source_lines())
        self.assertEqual(self.view()["tabs"], 0)
        self.assertEqual(self.s.calls("read_pdf_path"), [])

    def test_in_the_tools_screen_a_drop_goes_to_the_merge_list(self):
        ask(self.inbox, {"open": "merge"})
        self.wait_view(lambda v: v["toolHost"], 20)
        self.start_drag()
        self.move(OVER_PAGE)
        self.wait_view(lambda v: v["dropOver"], 10)
        v = self.handled_motion((OVER_PAGE[0] + 30, OVER_PAGE[1] + 20))
        self.assertFalse(v["overlay"], "the tools screen shows its own highlight, not the overlay")
        self.assertEqual(v["mergeRows"], 0)
        self.release()
        self.wait_view(lambda v: v["mergeRows"] == 1 and not v["dropOver"], 30)
        # Every request of the drag has been served once it has ended: the drop went to the merge
        # list only.
        self.wait_source("end", "the drag ended")
        v = self.view()
        self.assertEqual(v["mergeRows"], 1)
        self.assertEqual(v["tabs"], 0, "no tab is opened")
        self.assertEqual([c["args"]["path"] for c in self.s.calls("read_pdf_path")], [self.pdf])


if __name__ == "__main__":
    unittest.main()
