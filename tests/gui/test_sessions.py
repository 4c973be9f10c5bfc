"""A GUI test's session stops what it started even when the test's process is killed outright
(SIGKILL: a time limit's last resort, a user): the real program, the buses GLib and the
accessibility layer start for its display, the Xvfb and the session's folder all go."""

import json
import os
import signal
import subprocess
import sys
import time
import unittest

from guitest import runtime_processes


# A test's process: a session with its display and the real program shown; reports what it
# started, then waits to be killed.
CHILD = r"""
import json, os, sys
sys.path.insert(0, sys.argv[1])
from guitest import Session
s = Session()
s.start_display()
s.start(os.environ["ZARVO_PRODUCTSHELL"])
found = s.xdotool("search", "--sync", "--onlyvisible", "--name", "Zarvo PDF").stdout.split()
print(json.dumps({"root": s.root, "runtime": s.runtime, "xvfb": s.xvfb.pid, "shown": bool(found)}), flush=True)
sys.stdin.read()
"""


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


class SessionsTest(unittest.TestCase):
    def test_a_killed_test_leaves_no_process_and_no_folder(self):
        child = subprocess.Popen([sys.executable, "-c", CHILD, os.path.dirname(os.path.abspath(__file__))],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, start_new_session=True)
        try:
            started = json.loads(child.stdout.readline())
        except ValueError:
            child.kill()
            raise
        self.assertTrue(started["shown"], "the program's window was shown")
        running = [p for p in runtime_processes(started["runtime"]) if alive(p)]
        self.assertTrue(running, "the program runs in the session")
        # The test's process alone: what it started (its Xvfb too) would run on without it.
        os.kill(child.pid, signal.SIGKILL)
        child.wait(timeout=30)
        # The session's watchdog ends the rest; wait until it has, within a bound.
        deadline = time.time() + 60
        while time.time() < deadline:
            left = [p for p in runtime_processes(started["runtime"]) if alive(p)]
            if not left and not alive(started["xvfb"]) and not os.path.exists(started["root"]):
                break
            time.sleep(0.2)
        left = {p: command_of(p) for p in runtime_processes(started["runtime"]) if alive(p)}
        self.assertEqual(left, {}, "processes of the killed test's session")
        self.assertFalse(alive(started["xvfb"]), "the killed test's Xvfb")
        self.assertFalse(os.path.exists(started["root"]), "the killed test's folder")


if __name__ == "__main__":
    unittest.main()
