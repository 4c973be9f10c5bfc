"""Shared pieces of the start-up benchmarks (startup_bench.py, and the other scripts of this folder):
their documents, launching a program pinned to a few cores with a fresh HOME per launch on the
bench's display, and the display read through GDK (tests/gui/screenwatch.py)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))

from guitest import WEBKIT_TEST_ENV, end_runtime_strays  # noqa: E402
from markedpages import marked_image_pdf, marked_text_pdf  # noqa: E402
from screenwatch import ScreenWatch, wait_until  # noqa: E402,F401

# The cores the measured programs are pinned to ("6,7" unless STARTUP_CPUS says otherwise).
CPUS = os.environ.get("STARTUP_CPUS", "6,7")


def write_documents(folder):
    """Writes the benchmark's documents into the folder; answers {case: path}: "text" (4 text
    pages), "image1" (one page with a 900 x 900 uncompressed RGB image, 2.4 MB), "images" (12 such
    pages, 36 MB)."""
    made = {"text": ("text-4.pdf", marked_text_pdf()), "image1": ("image-1.pdf", marked_image_pdf(1)),
            "images": ("images-12.pdf", marked_image_pdf(12))}
    out = {}
    for case, (name, data) in made.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        out[case] = path
    return out


class Launch:
    """Programs started pinned to CPUS on the display, with a fresh HOME and runtime folder (shared
    by the programs of one launch, so a second start hands over to the first)."""

    def __init__(self, display, screen):
        self.home = tempfile.mkdtemp(prefix="zarvo-startup-home-")
        self.runtime = os.path.join(self.home, ".runtime")
        os.mkdir(self.runtime, 0o700)
        self.display = display
        self.screen = screen
        self.procs = []

    def env(self):
        env = dict(os.environ)
        env.update(WEBKIT_TEST_ENV)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update({"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime, "DISPLAY": self.display,
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache")})
        return env

    def start(self, command):
        """Starts the command pinned to CPUS; answers the monotonic time just before the start."""
        t0 = time.monotonic()
        p = subprocess.Popen(["taskset", "-c", CPUS, *command], cwd=self.home, env=self.env(),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(p)
        return t0

    def first_page(self, command, limit_s):
        """Seconds from the start of the command to its first page (the red marker) on screen."""
        t0 = self.start(command)
        shown = wait_until(self.screen.red_shown, limit_s)
        if shown is None:
            raise RuntimeError(f"no page on screen within {limit_s} s: {' '.join(command)}")
        return shown - t0

    def close(self):
        """Ends the launch's programs and what they left running; waits for a black display."""
        for p in self.procs:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(timeout=10)
        end_runtime_strays(self.runtime)
        shutil.rmtree(self.home, ignore_errors=True)
        wait_until(lambda: not self.screen.painted(), 10, 0.05)


def load_average():
    """The machine's load average over the last minute."""
    with open("/proc/loadavg", encoding="utf-8") as f:
        return float(f.read().split()[0])


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2
