"""Tooltips in the real program under Xvfb follow their controls: the "Close tab" tooltip, shown
while the real pointer rests on the button, goes when the tab closes under the resting pointer, and
a control hidden under the pointer takes its tooltip with it."""

import os
import time
import unittest

from guitest import pdf_of_objects, started_session
from pagedriver import PageDriver


def small_pdf():
    return pdf_of_objects([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
    ])


# The test's own page operations.
OPS = r"""{
  tooltips() {
    return window.__ZARVO_SHELL__.invoke('zarvo_test_tooltips', {});
  },
  tooltipOffered() {
    return window.__ZARVO_SHELL__.invoke('zarvo_test_tooltip_offered', {});
  },
  // Closes the tab, or hides or shows its close button, by the page's own doing: no input reaches
  // the window meanwhile, as when a dialog or a running operation ends under the resting pointer.
  closeTab() {
    document.querySelector('.tabs .tab .close-tab').click();
    return true;
  },
  closeButtonShown(shown) {
    document.querySelector('.tabs .tab .close-tab').style.visibility = shown ? '' : 'hidden';
    return true;
  },
}"""


class TooltipTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)
        self.files = self.s.folder("files")
        with open(os.path.join(self.files, "only.pdf"), "wb") as f:
            f.write(small_pdf())
        self.page = PageDriver(self.s, self.files, ["only.pdf"], ops=OPS)
        self.page.wait("the tab", "exists", ".tabs .tab .close-tab")

    def tooltips(self):
        return self.page.run("tooltips")

    def wait_tooltip(self, text, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            shown = self.tooltips()
            if text in shown:
                self.assertTrue(self.page.run("tooltipOffered"), "the view gives the tooltip shown")
                return
            time.sleep(0.2)
        # What tells a missing tooltip's cause apart: whether the view would give it (the toolkit then
        # never asked), and where the pointer is.
        self.fail("the tooltip %r did not show; shown: %r; the view offers one: %r; pointer: %s" % (
            text, self.tooltips(), self.page.run("tooltipOffered"), self.s.xdotool("getmouselocation").stdout.strip()))

    def assert_gone(self, text, timeout=60):
        """The tooltip leaves the screen, and stays away: the view gives no tooltip for the place
        under the resting pointer any more, so the toolkit finds none to show again."""
        deadline = time.time() + timeout
        while text in self.tooltips() or self.page.run("tooltipOffered"):
            if time.time() > deadline:
                self.fail("the tooltip %r stayed on screen or on offer: %r" % (text, self.tooltips()))
            time.sleep(0.1)

    def rest_on(self, selector):
        r = self.page.rect(selector)
        # Arrive from a little way off, as a hand would, then rest.
        self.page.point(r["x"] + r["w"] / 2 - 20, r["y"] + r["h"] / 2 + 15, "the way to the control")
        self.page.move(r["x"] + r["w"] / 2, r["y"] + r["h"] / 2)
        return r

    def test_the_close_tab_tooltip_goes_with_the_closed_tab(self):
        self.rest_on(".tabs .tab .close-tab")
        self.wait_tooltip("Close tab")
        self.page.run("closeTab")
        self.page.wait("the tab to close", "absent", ".tabs .tab")
        self.assert_gone("Close tab")

    def test_a_control_hidden_under_the_pointer_takes_its_tooltip_along(self):
        r = self.rest_on(".tabs .tab .close-tab")
        self.wait_tooltip("Close tab")
        # The page hides the control by itself (no input reaches the window meanwhile).
        self.page.run("closeButtonShown", False)
        self.assert_gone("Close tab")
        # Shown again, the control's tooltip comes back once the pointer moves onto it.
        self.page.run("closeButtonShown", True)
        self.page.move(r["x"] + r["w"] / 2 + 1, r["y"] + r["h"] / 2)
        self.wait_tooltip("Close tab")


if __name__ == "__main__":
    unittest.main()
