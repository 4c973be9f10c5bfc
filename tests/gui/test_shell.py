"""The real program under Xvfb: page loading, command round trips, launch paths, second launch,
the data folder's clean-up at start, shortcut forwarding and start-up failure."""

import fcntl
import os
import signal
import subprocess
import time
import unittest

from guitest import Session

TESTSHELL = os.environ["ZARVO_TESTSHELL"]
PRODUCT = os.environ["ZARVO_PRODUCT"]
PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]


# Run in the product page: waits for the page's blur self-check and reports what it measured.
BLUR_PROBE_SCRIPT = r"""
(function () {
  const report = (o) => window.__ZARVO_SHELL__.invoke('zarvo_test_report', Object.assign({ kind: 'blurProbe' }, o));
  const started = Date.now();
  (function poll() {
    if (typeof window.__zarvoBlurProbe === 'function') {
      Promise.resolve()
        .then(() => window.__zarvoBlurProbe())
        .then((result) => report({ result }), (e) => report({ error: String(e) }));
    } else if (Date.now() - started > 60000) {
      report({ error: 'the page has no blur self-check' });
    } else {
      setTimeout(poll, 100);
    }
  })();
})();
"""


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.s.start_display()
        self.files = os.path.join(self.s.root, "files")
        os.mkdir(self.files)
        for name in ("a.pdf", "b.txt", "c.PDF", "d.pdf", "e.pdf"):
            with open(os.path.join(self.files, name), "wb") as f:
                f.write(b"%PDF-1.7\n%%EOF\n")

    def tearDown(self):
        self.s.close()

    def start_first(self, *args):
        p = self.s.start(TESTSHELL, args, cwd=self.files)
        drain = self.s.wait_report(lambda r: r.get("kind") == "drain")
        return p, drain

    def test_page_loads_and_commands_round_trip(self):
        p, drain = self.start_first("a.pdf", "b.txt", "c.PDF")
        self.assertEqual(drain["paths"], [os.path.join(self.files, "a.pdf"), os.path.join(self.files, "c.PDF")])
        self.assertEqual(drain["label"], "main")
        checks = self.s.wait_report(lambda r: r.get("kind") == "checks")["checks"]
        self.assertEqual(checks["notFound"], "Command Take_pending_pdf_paths not found")
        self.assertEqual(checks["missingKey"],
                         "invalid args `path` for command `read_pdf_path`: command read_pdf_path missing required key path")
        self.assertTrue(checks["rawIsBuffer"])
        self.assertTrue(checks["rawSame"])
        self.assertTrue(checks["jsonSame"])
        self.assertIn("expected u8", checks["byte256"])
        self.assertTrue(checks["cryptoSubtle"])
        self.assertEqual(checks["moduleWorker"], "worker ok")
        self.assertEqual(checks["dynamicImport"], "import ok")

    def test_second_launch_hands_over_and_exits_zero(self):
        p, _ = self.start_first()
        second = self.s.start(TESTSHELL, ["d.pdf", "b.txt", "e.pdf"], cwd=self.files)
        self.assertEqual(second.wait(timeout=20), 0)
        event = self.s.wait_report(lambda r: r.get("kind") == "event")
        self.assertEqual(event["payload"], [os.path.join(self.files, "d.pdf"), os.path.join(self.files, "e.pdf")])
        self.assertIsNone(p.poll())

    def test_second_launch_ends_when_the_first_is_stopped(self):
        p, _ = self.start_first()
        os.killpg(p.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            second = self.s.start(TESTSHELL, ["d.pdf"], cwd=self.files)
            self.assertEqual(second.wait(timeout=30), 0)
            waited = time.monotonic() - started
            # It waited for the hand-over, and gave up after its 10 seconds, not later.
            self.assertGreaterEqual(waited, 9)
            self.assertLess(waited, 13)
        finally:
            os.killpg(p.pid, signal.SIGCONT)
        # The abandoned hand-over is dropped when the running instance wakes: a later start's
        # paths arrive, and d.pdf, whose sender gave up, is neither queued nor opened before them.
        third = self.s.start(TESTSHELL, ["e.pdf"], cwd=self.files)
        self.assertEqual(third.wait(timeout=20), 0)
        later = [os.path.join(self.files, "e.pdf")]
        self.s.wait_report(lambda r: r.get("kind") == "event" and r.get("payload") == later)
        events = [r["payload"] for r in self.s.reports() if r.get("kind") == "event"]
        self.assertEqual(events, [later])

    def test_start_removes_what_killed_writes_left_in_the_data_folder(self):
        data = os.path.join(self.s.home, "data", "com.mirelund.zarurozi.upgradepreview")
        os.makedirs(data, mode=0o700)
        # Temporary files of writes that died (nobody holds their lock), one of a write still
        # running in another process (its lock held here), names that only resemble them, a data file.
        dead = [".zarvo-6f1c0d2e-9b3a-4c5d-8e7f-0a1b2c3d4e5f.tmp", ".zarvo-pdf-4242-0.tmp",
                ".zarvo-export-4242-1700000000000000000.tmp"]
        live = ".zarvo-1a2b3c4d-5e6f-4a7b-9c8d-0e1f2a3b4c5d.tmp"
        kept = [live, ".zarvo-6f1c0d2e-9b3a-4c5d-8e7f-0a1b2c3d4e5f.tmp.bak", "zarvo-pdf-4242-0.tmp",
                "business-contacts.json"]
        for name in dead + kept:
            with open(os.path.join(data, name), "w", encoding="utf-8") as f:
                f.write('[{"name":"Ada","email":"ada@example.com"}]')
        held = os.open(os.path.join(data, live), os.O_WRONLY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        self.start_first()
        names = set(os.listdir(data))
        for name in dead:
            self.assertNotIn(name, names)
        for name in kept:
            self.assertIn(name, names)

    def test_ctrl_shortcuts_reach_the_page(self):
        p, _ = self.start_first()
        self.s.wait_report(lambda r: r.get("kind") == "checks")
        win = self.s.xdotool("search", "--sync", "--name", "Zarvo PDF").stdout.split()
        self.assertTrue(win, "main window not found")
        self.s.xdotool("windowfocus", "--sync", win[0])
        self.s.xdotool("key", "ctrl+shift+s")
        key = self.s.wait_report(lambda r: r.get("kind") == "key" and r.get("key") == "s")
        self.assertTrue(key["ctrl"])
        self.assertTrue(key["shift"])
        self.assertFalse(key["trusted"])  # the forwarded synthetic event, not the key press itself
        self.s.xdotool("key", "ctrl+Tab")
        tab = self.s.wait_report(lambda r: r.get("kind") == "key" and r.get("key") == "Tab")
        self.assertFalse(tab["shift"])
        # Ctrl+1 is not forwarded: the page sees the real key press.
        self.s.xdotool("key", "ctrl+1")
        one = self.s.wait_report(lambda r: r.get("kind") == "key" and r.get("key") == "1")
        self.assertTrue(one["trusted"])

    def test_quit_ends_the_program_with_exit_code_zero(self):
        p, _ = self.start_first()
        self.s.wait_report(lambda r: r.get("kind") == "checks")
        win = self.s.xdotool("search", "--sync", "--name", "Zarvo PDF").stdout.split()
        self.s.xdotool("windowfocus", "--sync", win[0])
        self.s.xdotool("key", "ctrl+w")
        self.s.wait_report(lambda r: r.get("kind") == "quitting")
        self.assertEqual(p.wait(timeout=30), 0)

    def test_window_title_and_minimum_size(self):
        p, _ = self.start_first()
        win = self.s.xdotool("search", "--sync", "--name", "Zarvo PDF").stdout.split()[0]
        name = self.s.xdotool("getwindowname", win).stdout.strip()
        self.assertEqual(name, "Zarvo PDF \u2014 v1.0.4")
        self.s.xdotool("windowsize", "--sync", win, "300", "200")

        def size():
            geometry = self.s.xdotool("getwindowgeometry", win).stdout
            return tuple(int(v) for v in geometry.split("Geometry:")[1].split()[0].split("x"))

        # The toolkit answers the request by keeping the window at its minimum size.
        deadline = time.time() + 30
        w, h = size()
        while (w < 880 or h < 600) and time.time() < deadline:
            time.sleep(0.1)
            w, h = size()
        self.assertGreaterEqual(w, 880)
        self.assertGreaterEqual(h, 600)

    def test_product_page_starts_and_opens_the_launch_files(self):
        # The real page in WebKitGTK: it subscribes, drains the launch queue and reads the file.
        p = self.s.start(PRODUCTSHELL, ["a.pdf"], cwd=self.files)
        self.s.wait_report(lambda r: r.get("kind") == "call" and r.get("name") == "take_pending_pdf_paths")
        read = self.s.wait_report(lambda r: r.get("kind") == "call" and r.get("name") == "read_pdf_path")
        self.assertEqual(read["args"]["path"], os.path.join(self.files, "a.pdf"))
        self.assertIsNone(p.poll())

    def test_blur_changes_the_pixels_of_its_region_in_webkit(self):
        # WebKitGTK ignores the canvas filter property, so a blur drawn with it would stay sharp;
        # the page's own filter must change the region in this engine too.
        script = os.path.join(self.s.root, "probe.js")
        with open(script, "w", encoding="utf-8") as f:
            f.write(BLUR_PROBE_SCRIPT)
        self.s.start(PRODUCTSHELL, [], cwd=self.files, extra_env={"ZARVO_TEST_SCRIPT": script})
        report = self.s.wait_report(lambda r: r.get("kind") == "blurProbe", timeout=90)
        self.assertNotIn("error", report, report)
        probe = report["result"]
        self.assertGreater(probe["changed"], probe["total"] * 0.2, probe)
        self.assertGreater(probe["edgesBefore"], 100, probe)
        self.assertLess(probe["edgesAfter"], probe["edgesBefore"] / 10, probe)

    def test_without_a_display_the_program_exits_101(self):
        p = self.s.start(PRODUCT, [], display=False)
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 101)
        self.assertIn(b"error while running Zarvo PDF", err)


if __name__ == "__main__":
    unittest.main()
