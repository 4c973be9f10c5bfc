"""The pixels of an X display read in this process through GDK, for tests and benchmarks that wait
for something to show on screen: a page counts as drawn when the red marker its document carries
(markedpages.py) shows as a solid run of pure red pixels, whichever program draws it."""

import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

# Byte classes of a screen shot: H for a channel above 200, L below 60, M between.
_CLASSES = bytes((ord("H") if v > 200 else ord("L") if v < 60 else ord("M")) for v in range(256))


class ScreenWatch:
    """One display (":N"), opened once and read whole on each look."""

    def __init__(self, display):
        self.display = Gdk.Display.open(display)
        if self.display is None:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.display.get_default_screen().get_root_window()

    def shot(self):
        """The display's pixels as bytes, and the number of channels per pixel."""
        pixbuf = Gdk.pixbuf_get_from_window(self.root, 0, 0, self.root.get_width(), self.root.get_height())
        return pixbuf.get_pixels(), pixbuf.get_n_channels()

    def red_shown(self, run=24):
        """Whether a row of `run` pure red pixels shows anywhere on the display."""
        data, n = self.shot()
        marks = data.translate(_CLASSES)
        # A pure red pixel reads HLL (and H for an opaque alpha); runs of other pure colours hold the
        # same letters out of step with the pixels, so only matches at a pixel's start count.
        pattern = (b"HLL" + b"H" * (n - 3)) * run
        at = marks.find(pattern)
        while at >= 0:
            if at % n == 0:
                return True
            at = marks.find(pattern, at + 1)
        return False

    def painted(self):
        """Whether more than a sliver of the display shows anything but black."""
        data, _ = self.shot()
        return data.count(0) < len(data) * 0.98

    def wait_settled(self, quiet_s=1.5, timeout=60):
        """Waits until something shows and the display has not changed for quiet_s; answers whether
        it settled within the timeout."""
        deadline = time.monotonic() + timeout
        if wait_until(self.painted, timeout) is None:
            return False
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            shot = self.shot()[0]
            if shot != last:
                last, since = shot, time.monotonic()
            elif time.monotonic() - since >= quiet_s:
                return True
            time.sleep(0.1)
        return False


def wait_until(predicate, timeout, step=0.02):
    """Polls until the predicate holds; answers the monotonic time it first held, or None after the
    timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return time.monotonic()
        time.sleep(step)
    return None
