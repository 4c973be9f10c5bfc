"""Runs the real program under Xvfb for GUI tests: a private display, data folders and runtime
folder per test, and the test page's reports read back from a file."""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# WebKitGTK under Xvfb as root needs these; they belong to the tests, never to the program. The web
# process sandbox stays on, as in the program.
WEBKIT_TEST_ENV = {
    "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
    "LIBGL_ALWAYS_SOFTWARE": "1",
    "GDK_BACKEND": "x11",
    "NO_AT_BRIDGE": "1",
}

# The title of the folder dialog in which converted files (images of pages, converted documents)
# are saved.
CONVERTED_FILES_DIALOG = "Choose folder for converted files"

# Prints the root window's pixels in the rectangle X Y WIDTH HEIGHT as RGB bytes.
GRAB_SCRIPT = r"""
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
x, y, w, h = map(int, sys.argv[1:])
pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)
n, stride, data = pixbuf.get_n_channels(), pixbuf.get_rowstride(), pixbuf.get_pixels()
out = bytearray()
for row in range(h):
    line = data[row * stride: row * stride + w * n]
    for i in range(0, w * n, n):
        out += line[i:i + 3]
sys.stdout.buffer.write(bytes(out))
"""


def pdf_of_objects(objects, version=b"1.4"):
    """A PDF of the object bodies, numbered from 1 (the first is the catalog), with its
    cross-reference table."""
    out = bytearray(b"%PDF-" + version + b"\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def looped_tree_pdf(count=12, loop_at=10):
    """A PDF of `count` small grey pages whose page `loop_at` sits under a node that lists the root
    before it, so that the tree refers back to an ancestor. The looped page lies far enough down
    that the viewer does not draw it (and repair the file) before the file is printed or changed."""
    pages = list(range(3, 3 + count))
    node = 3 + 2 * count
    kids = b" ".join(b"%d 0 R" % (node if n == loop_at else pages[n - 1]) for n in range(1, count + 1))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count)]
    for n in range(1, count + 1):
        parent = node if n == loop_at else 2
        objects.append(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 200 200] /Contents %d 0 R >>" % (parent, 2 + count + n))
    for n in range(1, count + 1):
        c = b"0.5 g 0 0 %d 20 re f" % (10 * n)
        objects.append(b"<< /Length %d >>\nstream\n" % len(c) + c + b"\nendstream")
    objects.append(b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R %d 0 R] /Count 1 >>" % pages[loop_at - 1])
    return pdf_of_objects(objects)


def one_line_pdf(text):
    """One Letter page with a line of Helvetica text."""
    content = b"BT /F1 24 Tf 72 700 Td (%s) Tj ET" % text.encode()
    return pdf_of_objects([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ])


def started_session(test):
    """A Session with its display started, closed when the test ends."""
    s = Session()
    test.addCleanup(s.close)
    s.start_display()
    return s


def ask(inbox, request):
    """Leaves a request for the page's script in the inbox folder, in a file of its own; the file
    gets its name only once it is whole, so that the shell never reads half of it."""
    path = os.path.join(inbox, f"{time.time_ns()}.json")
    with open(path + ".part", "w", encoding="utf-8") as f:
        json.dump(request, f)
    os.replace(path + ".part", path)


def end_cleanly_on_terminate():
    """A test or benchmark ended from outside (SIGTERM: a time limit, a user) still runs its
    clean-ups, so that its sessions stop what they started; the signal becomes SystemExit."""
    if threading.current_thread() is threading.main_thread() and signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
        signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))


def runtime_processes(runtime):
    """The processes (but this one) whose environment names `runtime` as their XDG runtime folder."""
    mark = b"XDG_RUNTIME_DIR=" + os.fsencode(runtime) + b"\0"
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if mark in f.read() + b"\0":
                    out.append(int(entry))
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            pass
    return out


def end_runtime_strays(runtime):
    """Ends every process (but this one) whose environment names `runtime` as its XDG runtime folder."""
    for pid in runtime_processes(runtime):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# Outlives a session's process: reads the session's notes (the Xvfb it started, or that the session
# closed itself) until its input ends, which happens when the session closes or its process dies in
# any way (SIGKILL too); unless the session closed itself, it then ends what the session left
# running and removes its folder.
WATCHDOG_SCRIPT = r"""
import os, shutil, signal, sys
sys.path.insert(0, sys.argv[3])
from guitest import end_runtime_strays
root, runtime = sys.argv[1], sys.argv[2]
xvfb = None
for line in sys.stdin:
    if line.startswith("xvfb "):
        xvfb = int(line.split()[1])
    elif line == "closed\n":
        sys.exit(0)
end_runtime_strays(runtime)
if xvfb is not None:
    try:
        with open(f"/proc/{xvfb}/cmdline", "rb") as f:
            if f.read().startswith(b"Xvfb\0"):
                os.kill(xvfb, signal.SIGKILL)
    except (FileNotFoundError, ProcessLookupError):
        pass
shutil.rmtree(root, ignore_errors=True)
"""


class Session:
    """One Xvfb display with private folders; start programs with start()."""

    def __init__(self):
        end_cleanly_on_terminate()
        self.root = tempfile.mkdtemp(prefix="zarvo-gui-")
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        # In a session of its own, so that killing the test's process group leaves it to clean up.
        self.watchdog = subprocess.Popen(
            ["/usr/bin/python3", "-c", WATCHDOG_SCRIPT, self.root, self.runtime, os.path.dirname(os.path.abspath(__file__))],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        self.report = os.path.join(self.root, "report.jsonl")
        self.display = None
        self.xvfb = None
        self.procs = []
        self.program_names = set()  # the names of the programs started, as their windows may carry them
        self.answered_dialogs = set()  # the dialog windows a helper has answered

    def start_display(self):
        # Xvfb picks a free display itself and writes its number to a pipe once it listens, so
        # tests running side by side never share or kill each other's display.
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                                          "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        finally:
            os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            deadline = time.time() + 30
            while not number.endswith(b"\n") and time.time() < deadline:
                ready, _, _ = select.select([pipe], [], [], 1)
                if ready:
                    chunk = os.read(pipe.fileno(), 16)
                    if not chunk:
                        break
                    number += chunk
        self.watchdog.stdin.write(b"xvfb %d\n" % self.xvfb.pid)
        self.watchdog.stdin.flush()
        if not number.strip().isdigit():
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.strip().decode()

    def env(self, display=True, extra_env=None):
        env = dict(os.environ)
        env.update(extra_env or {})
        env.update(WEBKIT_TEST_ENV)
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "ZARVO_TEST_REPORT": self.report,
        })
        if display:
            env["DISPLAY"] = self.display
        else:
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
        return env

    def start(self, program, args=(), cwd=None, display=True, extra_env=None, wrap=(), preexec=None):
        """Starts a program; `wrap` is a command that execs it (its process id stays the program's),
        `preexec` runs in the child before the program starts."""
        p = subprocess.Popen([*wrap, program, *args], cwd=cwd or self.root, env=self.env(display, extra_env),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                             preexec_fn=preexec)
        self.procs.append(p)
        self.program_names.add(os.path.basename(program))
        return p

    def folder(self, name):
        """Makes a folder of that name in the session's folder; answers its path."""
        path = os.path.join(self.root, name)
        os.mkdir(path)
        return path

    def write_file(self, name, data):
        """Writes text or bytes into a file of that name in the session's folder; answers its path."""
        path = os.path.join(self.root, name)
        if isinstance(data, bytes):
            with open(path, "wb") as f:
                f.write(data)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(data)
        return path

    def downloads_folder(self):
        """Makes the Downloads folder and names it the output folder in the user's folder settings, so
        save dialogs open in it; answers its path."""
        downloads = os.path.join(self.home, "Downloads")
        config = os.path.join(self.home, "config")
        for d in (downloads, config):
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
        return downloads

    def wait_report(self, predicate, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for r in self.reports():
                if predicate(r):
                    return r
            time.sleep(0.1)
        raise AssertionError(f"no matching report within {timeout}s; reports: {self.reports()}")

    def reports(self):
        """The reports written so far. A line without its newline is still being written (a long
        report is appended in several writes): it is read on a later call, once whole."""
        try:
            with open(self.report, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]
        except FileNotFoundError:
            return []

    def calls(self, name):
        """The reports of the calls of the named back-end command so far."""
        return [r for r in self.reports() if r.get("kind") == "call" and r.get("name") == name]

    def wait_step(self, kind, step, timeout):
        """The report of the named step of the page script whose reports are of `kind`; fails at once
        when the script reports that it failed."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for r in self.reports():
                if r.get("kind") == kind and r.get("step") == "failed":
                    raise AssertionError(r["error"])
                if r.get("kind") == kind and r.get("step") == step:
                    return r
            time.sleep(0.1)
        raise AssertionError(f"no step {step!r} within {timeout}s")

    def accept_save_dialog(self, call_number, target, timeout=180):
        """Waits for the call_number-th save_pdf_as and for its native save dialog, accepts the
        dialog's proposal (the suggested name in the folder it opened in) with one Return, and
        answers whether target then exists, within `timeout` seconds in all."""
        deadline = time.time() + timeout
        while len(self.calls("save_pdf_as")) < call_number:
            if time.time() > deadline:
                raise AssertionError(f"save_pdf_as was not called {call_number} times within {timeout}s")
            time.sleep(0.1)
        # The save dialog has no title of its own, so GTK gives it the program's name.
        names = "|".join(re.sub(r"([].^$*+?()[{}|\\])", r"\\\1", name) for name in sorted(self.program_names))
        self.press_in_dialog(self.file_dialog(f"({names})", max(1, deadline - time.time())), "Return")
        while not os.path.exists(target) and time.time() < deadline:
            time.sleep(0.1)
        return os.path.exists(target)

    def press_in_dialog(self, dialog, keys):
        """Presses `keys` once in the dialog window found before, as soon as it has the keyboard
        focus; the dialog counts as answered from then on."""
        self.answered_dialogs.add(dialog)
        self.xdotool("windowfocus", "--sync", dialog)
        self.xdotool("key", "--clearmodifiers", keys)

    def file_dialog(self, title, timeout=240):
        """The id of the shown window of GTK's file dialog (its role "GtkFileChooserDialog") whose
        whole title matches the pattern `title`, once it is shown; answered dialogs are left out."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for window in self.xdotool("search", "--onlyvisible", "--name", f"^{title}$").stdout.split():
                if window not in self.answered_dialogs and self.window_role(window) == "GtkFileChooserDialog":
                    return window
            time.sleep(0.2)
        raise AssertionError(f"no file dialog {title!r} was shown within {timeout}s")

    def window_role(self, window):
        """The role the toolkit gave a window (WM_WINDOW_ROLE), or None."""
        out = subprocess.run(["xprop", "-id", window, "WM_WINDOW_ROLE"], env=self.env(), capture_output=True,
                             text=True, timeout=30).stdout
        role = out.partition(" = ")[2].strip()
        return role[1:-1] if len(role) >= 2 and role[0] == role[-1] == '"' else None

    def descendants(self, pid):
        """Process ids of every descendant of a process."""
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                    stat = f.read()
            except OSError:
                continue
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        out, todo = [], [pid]
        while todo:
            for child in children.get(todo.pop(), []):
                out.append(child)
                todo.append(child)
        return out

    def web_processes(self, pid, timeout=30):
        """The WebKit web processes started by a program (inside its sandbox)."""
        deadline = time.time() + timeout
        while True:
            found = []
            for child in self.descendants(pid):
                try:
                    with open(f"/proc/{child}/comm", encoding="utf-8") as f:
                        if f.read().strip().startswith("WebKitWebProces"):
                            found.append(child)
                except OSError:
                    pass
            if found or time.time() > deadline:
                return found
            time.sleep(0.1)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True, timeout=30)

    def shown_window(self, title, timeout=30):
        """The id of the shown window whose whole title matches the pattern `title`, once it is shown."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$").stdout.split()
            if found:
                return found[0]
            time.sleep(0.2)
        raise AssertionError(f"no window {title!r} was shown within {timeout}s")

    def window_origin(self, title):
        """Where the top-level window with the title stands on the screen."""
        deadline = time.time() + 30
        while time.time() < deadline:
            found = self.xdotool("search", "--name", f"^{title}").stdout.split()
            if found:
                shell = self.xdotool("getwindowgeometry", "--shell", found[0]).stdout
                values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
                return int(values["X"]), int(values["Y"])
            time.sleep(0.2)
        raise AssertionError(f"no window {title!r}")

    def grab(self, x, y, width, height):
        """The screen's pixels in a rectangle, as (red, green, blue) tuples row by row, read from
        the X server."""
        out = subprocess.run(["/usr/bin/python3", "-c", GRAB_SCRIPT, str(x), str(y), str(width), str(height)],
                             env=self.env(), capture_output=True, timeout=60, check=True).stdout
        return [tuple(out[i:i + 3]) for i in range(0, len(out), 3)]

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGCONT)
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(timeout=10)
            for stream in (p.stdout, p.stderr):
                if stream:
                    stream.close()
        self.end_strays()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)
        shutil.rmtree(self.root, ignore_errors=True)
        # Everything is ended: the watchdog ends without touching the Xvfb's process id again.
        self.watchdog.stdin.write(b"closed\n")
        self.watchdog.stdin.close()
        self.watchdog.wait(timeout=30)

    def end_strays(self):
        """Ends every process that still carries this session's runtime folder: the session bus
        that GLib starts on its own for a display, the accessibility bus and whatever else left the
        process groups of the started programs."""
        end_runtime_strays(self.runtime)
