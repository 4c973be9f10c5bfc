"""End and Home in a 1,000-page document, in the real program under Xvfb with real keys: pressed
right after the document opens (its page list still being laid out) and again once it has
settled, End shows the last page and Home the first, and the page number, the page field and the
active thumbnail say so; the view then stays there while the pages around it take their sizes."""

import unittest

from documentrounds import LongDocumentCase


class DocumentEndsTest(LongDocumentCase):
    def press_and_check(self, key, page, when):
        """Presses the key and checks that the view lands on the page and stays there."""
        self.app.key(key)
        # Landed: the page is the one in view, drawn, and nothing is pending. The page number may
        # change a moment before the view scrolls to it, and after settling the page still has
        # its canvas from the first press, so neither alone says the view got there.
        self.app.wait_view(lambda v: v["page"] == page and v["atLine"] == page and v["drawn"] and not v["loading"],
                           60, f"{key} {when}")
        landed = len(self.app.views)
        # The pages around it are drawn and take their sizes meanwhile; the view must not move
        # until every page in view is drawn. Right after opening the thumbnails are listed once the
        # pages are decided, a moment after the first page is drawn.
        v = self.app.wait_view(lambda v: v["visibleDrawn"] and not v["loading"] and v["thumb"] is not None, 120,
                               f"{key} {when}: the pages in view drawn, a thumbnail active")
        drift = [(w["atLine"], w["page"]) for w in self.app.views[landed - 1:] if w["atLine"] != page or w["page"] != page]
        self.assertEqual(drift, [], f"{key} {when}: the view moved away from page {page}")
        print(f"{key} {when}: {v}")
        self.assertEqual(v["page"], page, f"{key} {when}: shown page number")
        self.assertEqual(v["field"], page, f"{key} {when}: the page field")
        self.assertEqual(v["atLine"], page, f"{key} {when}: the page in view")
        self.assertIn(page, v["visible"], f"{key} {when}: the page in view")
        self.assertEqual(v["thumb"], page, f"{key} {when}: the active thumbnail")
        self.assertFalse(v["loading"], f"{key} {when}: navigation still pending")

    def test_end_and_home_reach_the_ends(self):
        self.app.start()
        # Right after opening: the keys go as soon as the tab shows, while its list is laid out.
        second = self.s.start(self.program, [self.NAME], cwd=self.folder, extra_env=self.app.extra_env)
        second.wait(timeout=30)
        self.app.wait_view(lambda v: v["active"] == self.NAME, 60, "the tab")
        self.press_and_check("End", self.PAGES, "right after opening")
        self.press_and_check("Home", 1, "right after opening")
        # Once every page has its box: the same again.
        self.app.wait_view(lambda v: v["laidOut"] and v["visibleDrawn"] and not v["loading"], 180, "the page list laid out")
        self.press_and_check("End", self.PAGES, "after settling")
        self.press_and_check("Home", 1, "after settling")
        self.assertIsNone(self.app.proc.poll())


if __name__ == "__main__":
    unittest.main()
