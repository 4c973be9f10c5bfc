"""Scroll keys held on a 1,000-page document in the real program under Xvfb, with real keys: Page
Down, then Page Up, then the down arrow, each pressed every 20 ms for two seconds (as the keyboard
repeats a held key), then Home. Every press must reach the page soon after the key is let go (no
queue of key events in the program or in its web process), the view must have moved the right way
and come to rest soon after, and Home must then show page 1, drawn: the presses must not have queued
up behind the drawing of the pages they scrolled past. The bounds are generous (the machine may be
busy); the benchmark bench/startup/keys_and_exports.sh holds the tight figures."""

import unittest

from documentrounds import LongDocumentCase

HOLD_S = 2.0
REPEAT_MS = 20
# Every press has reached the page within this long after the release. The test runs alone (CTest's
# RUN_SERIAL): there the last press arrives about 1 s after the release, beside other GUI tests on two
# cores it arrived up to 14 s after it; before the presses were added up, they arrived 8-15 s after
# it on a lightly loaded machine and over a minute on a busy one.
KEYS_LIMIT_S = 12
# The view has come to rest within this long after the release.
STOP_LIMIT_S = 15
# Home lands within this long after it was pressed.
HOME_LIMIT_S = 20

# The held key, and which way the page in view goes: Page Down first moves dozens of pages down,
# Page Up goes back up, and the arrow moves a few pages down.
HOLDS = [("Page_Down", 1), ("Page_Up", -1), ("Down", 1)]


class HeldKeysTest(LongDocumentCase):
    def hold(self, key, direction):
        """Holds the key; checks that its presses kept up and the view moved and came to rest."""
        before = self.app.view()
        presses, held, released = self.app.hold_key(key, HOLD_S, REPEAT_MS)
        self.assertGreaterEqual(released - held, HOLD_S * 0.9, f"xdotool did not hold {key} for two seconds")
        # Every press reached the page, and the last soon after the key was let go.
        v = self.app.wait_view(lambda v: v["keys"] - before["keys"] >= presses, 120, f"the presses of {key}")
        self.assertEqual(v["keys"] - before["keys"], presses, f"{key}: presses received")
        lag = v["lastKey"] / 1000.0 - released
        # The view comes to rest: every press is shown (on a busy machine frames come far apart and
        # the view goes on moving after the release), the page number follows the page in view once
        # the presses stop, and the pages in view are drawn.
        rest = self.app.wait_view(lambda v: not v["keyScroll"] and v["page"] != before["page"] and v["atLine"] == v["page"]
                                  and v["visibleDrawn"] and not v["loading"], 120, f"the view to rest after {key}")
        stop = rest["lastScroll"] / 1000.0 - released
        print(f"{key}: {presses} presses in {released - held:.2f} s, the last received {lag:+.2f} s after the "
              f"release; page {before['page']} -> {rest['page']}, last scroll {stop:+.2f} s after the release")
        self.assertLessEqual(lag, KEYS_LIMIT_S, f"{key}: the presses queued up")
        self.assertLessEqual(stop, STOP_LIMIT_S, f"{key}: the view went on moving")
        self.assertGreater((rest["page"] - before["page"]) * direction, 0, f"{key}: the view moved the wrong way")
        return rest

    def test_held_scroll_keys_keep_up(self):
        self.app.start([self.NAME])
        self.app.wait_view(lambda v: v["active"] == self.NAME and v["atLine"] == 1 and v["drawn"] and not v["loading"],
                           120, "page 1 of the document")
        # Once the document has settled: every page has its box and the pages in view are drawn.
        self.app.wait_view(lambda v: v["laidOut"] and v["visibleDrawn"] and not v["loading"], 180, "the page list laid out")
        # A click on the page first, as a person does before paging through it.
        self.app.click_page()
        down = self.hold(*HOLDS[0])
        self.assertGreater(down["page"], 10, "Page Down held for two seconds went no more than 10 pages")
        for key, direction in HOLDS[1:]:
            self.hold(key, direction)
        self.app.key("Home")
        pressed = self.app.view()
        home = self.app.wait_view(lambda v: v["keys"] > pressed["keys"] and v["page"] == 1 and v["atLine"] == 1
                                  and v["drawn"] and not v["loading"], HOME_LIMIT_S, "Home after the held keys")
        print(f"Home landed {(home['at'] - home['lastKey']) / 1000.0:.2f} s after it was pressed")
        self.assertIn(1, home["visible"])
        self.assertEqual(home["field"], 1)
        self.assertIsNone(self.app.proc.poll())


if __name__ == "__main__":
    unittest.main()
