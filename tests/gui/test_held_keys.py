"""Page Down held on a 1,000-page document in the real program under Xvfb, with real keys: a press
every 20 ms for two seconds (as the keyboard repeats a held key), then Home. The view must have
moved down while the key was held, and Home must then show page 1, drawn, within a few seconds:
the presses must not have queued up behind the drawing of the pages they scrolled past."""

import time
import unittest

from documentrounds import LongDocumentCase

HOLD_S = 2.0
REPEAT_MS = 20
# Home lands within this long after the release (the benchmark holds the tight figure).
HOME_LIMIT_S = 20


class HeldKeysTest(LongDocumentCase):
    def test_home_lands_after_page_down_was_held(self):
        self.app.start([self.NAME])
        self.app.wait_view(lambda v: v["active"] == self.NAME and v["atLine"] == 1 and v["drawn"] and not v["loading"],
                           120, "page 1 of the document")
        presses = int(HOLD_S * 1000 / REPEAT_MS)
        # A click on the page first, as a person does before paging through it.
        self.app.focus()
        shell = self.s.xdotool("getwindowgeometry", "--shell", self.app.window).stdout
        size = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        self.s.xdotool("mousemove", "--window", self.app.window, str(int(int(size["WIDTH"]) * 0.6)),
                       str(int(int(size["HEIGHT"]) * 0.6)), "click", "1")
        held = time.time()
        self.s.xdotool("key", "--delay", "0", "--repeat", str(presses), "--repeat-delay", str(REPEAT_MS), "Page_Down")
        released = time.time()
        self.assertGreaterEqual(released - held, HOLD_S * 0.9, "xdotool did not hold the key for two seconds")
        # The view went down the document while the key was held.
        moved = self.app.wait_view(lambda v: v["page"] > 3, 60, "the view to move down")
        print(f"held {released - held:.2f} s; page {moved['page']} reported {moved['at'] / 1000.0 - released:+.2f} s after the release")
        self.app.key("Home")
        pressed = time.time()
        home = self.app.wait_view(lambda v: v["at"] / 1000.0 >= pressed and v["page"] == 1 and v["atLine"] == 1
                                  and v["drawn"] and not v["loading"], HOME_LIMIT_S, "Home after the held key")
        print(f"Home landed {home['at'] / 1000.0 - pressed:.2f} s after it was pressed")
        self.assertIn(1, home["visible"])
        self.assertEqual(home["field"], 1)
        self.assertIsNone(self.app.proc.poll())


if __name__ == "__main__":
    unittest.main()
