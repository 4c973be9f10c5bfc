"""The program as built (the product page in the real shell) started with a file under Xvfb, with a
fresh HOME: its first page is drawn on screen, for a text document and for a page that is one large
image; and a file handed to the running program by a second start is drawn too. The bound is wide,
for a loaded machine; bench/startup holds the tight figures."""

import os
import unittest

from guitest import Session
from markedpages import marked_image_pdf, marked_text_pdf
from screenwatch import ScreenWatch, wait_until

PRODUCT = os.environ["ZARVO_PRODUCT"]
BOUND_S = 60

DOCUMENTS = [
    ("text", lambda: marked_text_pdf(4)),
    ("one large image", lambda: marked_image_pdf(1)),
]


class ColdOpenTest(unittest.TestCase):
    def session(self):
        """A display of its own, a fresh HOME and the display's pixels."""
        s = Session()
        self.addCleanup(s.close)
        s.start_display()
        return s, ScreenWatch(s.display)

    def first_page_within_bound(self, p, screen, what):
        shown = wait_until(lambda: p.poll() is not None or screen.red_shown(), BOUND_S, 0.1)
        self.assertIsNone(p.poll(), f"the program ended before drawing {what}")
        self.assertIsNotNone(shown, f"{what} was not drawn within {BOUND_S} s")

    def test_a_file_given_at_start_is_drawn(self):
        for name, make in DOCUMENTS:
            with self.subTest(name):
                s, screen = self.session()
                path = s.write_file(name.replace(" ", "-") + ".pdf", make())
                p = s.start(PRODUCT, [path])
                self.first_page_within_bound(p, screen, f"the first page of the {name} document")

    def test_a_file_handed_to_the_running_program_is_drawn(self):
        s, screen = self.session()
        first = s.start(PRODUCT)
        # The running program shows its window once it holds the single instance: the next start
        # hands its file over.
        s.shown_window("Zarvo PDF.*", timeout=BOUND_S)
        self.assertFalse(screen.red_shown())
        path = s.write_file("handed.pdf", marked_text_pdf(4))
        second = s.start(PRODUCT, [path])
        self.assertEqual(second.wait(timeout=30), 0)
        self.first_page_within_bound(first, screen, "the handed-over file's first page")


if __name__ == "__main__":
    unittest.main()
