"""Drives the product page in the real program under Xvfb: scripts the test sends run in the page
(through the test shell's inbox) and answer through the report file; the mouse and the keyboard are
the X server's own, moved with xdotool over the program's window."""

import itertools
import json
import os
import subprocess

# Runs in the page before its own scripts (the page's policy allows no code from strings, so every
# operation a test needs is written here or given by the test): takes each request from the inbox,
# runs the named operation with its arguments and reports the value (or the error) under the
# request's id. "wait" runs an operation again every 50 ms until its value is truthy.
DRIVER_JS = r"""
(function () {
  const shell = window.__ZARVO_SHELL__;
  const report = (o) => shell.invoke('zarvo_test_report', Object.assign({ kind: 'answer' }, o));
  // Where the page last saw the pointer, in its own coordinates, and whether it saw the first
  // button go down and not yet up again.
  let pointer = null;
  let pressed = false;
  let releases = 0;
  window.addEventListener('mousemove', (e) => { pointer = { x: e.clientX, y: e.clientY }; }, true);
  window.addEventListener('pointerdown', (e) => { if (e.button === 0) pressed = true; }, true);
  window.addEventListener('pointerup', (e) => { if (e.button === 0) { pressed = false; releases += 1; } }, true);
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  };
  const ops = {
    rect(selector) {
      const e = document.querySelector(selector);
      const b = e && box(e);
      return b && b.w > 0 && b.h > 0 ? b : null;
    },
    rects(selector) {
      return Array.from(document.querySelectorAll(selector), box).filter((b) => b.w > 0 && b.h > 0);
    },
    exists(selector) {
      return !!document.querySelector(selector);
    },
    absent(selector) {
      return !document.querySelector(selector);
    },
    hasClass(selector, name) {
      const e = document.querySelector(selector);
      return !!e && e.classList.contains(name);
    },
    pointerAt(x, y) {
      return !!pointer && Math.abs(pointer.x - x) <= 1 && Math.abs(pointer.y - y) <= 1;
    },
    buttonDown() {
      return pressed;
    },
    buttonUp() {
      return !pressed;
    },
    // How often the first button came up, counted from one (for a wait, which needs a true value).
    releases() {
      return releases + 1;
    },
    releasedSince(count) {
      return releases + 1 > count;
    },
    text(selector) {
      const e = document.querySelector(selector);
      return e ? e.textContent : null;
    },
    async wait(name, args, timeout) {
      const started = Date.now();
      for (;;) {
        let value = null;
        try {
          value = await ops[name](...args);
        } catch (e) {
          value = null;
        }
        if (value) return value;
        if (Date.now() - started > timeout) return null;
        await new Promise((r) => setTimeout(r, 50));
      }
    },
  };
  Object.assign(ops, (__OPS__));
  async function run(request) {
    try {
      const value = await ops[request.op](...request.args);
      await report({ id: request.id, value: value === undefined ? null : value });
    } catch (e) {
      await report({ id: request.id, error: String(e && e.message || e) });
    }
  }
  (async function poll() {
    try {
      for (const request of await shell.invoke('zarvo_test_inbox', {})) run(request);
    } catch (e) {}
    setTimeout(poll, 40);
  })();
})();
"""

# Opens the tests' own page scripts: `invoke` calls a shell command, `report` writes a report of the
# script's kind, `sleep` waits, and `until` waits for a function's truthy value, which it answers,
# or throws once the seconds have passed.
SCRIPT_PRELUDE = r"""
  const invoke = (n, a) => window.__ZARVO_SHELL__.invoke(n, a || {});
  const report = (o) => invoke('zarvo_test_report', Object.assign({ kind: __KIND__ }, o));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  async function until(what, fn, seconds) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out: ' + what);
      await sleep(50);
    }
  }
"""


def page_script(kind, body):
    """A script for the page to run before its own: the body in a function of its own, after the
    shared helpers, its reports of `kind`."""
    return "\n(function () {" + SCRIPT_PRELUDE.replace("__KIND__", json.dumps(kind)) + body + "})();\n"


class PageDriver:
    """The page of the program's main window, and the real pointer and keyboard over it."""

    def __init__(self, session, files, args=(), ops="{}", extra_env=None):
        """Starts the program in `files` with `args`; `ops` is a script object of the test's own
        page operations (name: function of the arguments)."""
        self.s = session
        self.inbox = session.folder("inbox")
        script = session.write_file("driver.js", DRIVER_JS.replace("__OPS__", ops))
        env = {"ZARVO_TEST_SCRIPT": script, "ZARVO_TEST_INBOX": self.inbox}
        env.update(extra_env or {})
        self.proc = session.start(os.environ["ZARVO_PRODUCTSHELL"], list(args), cwd=files, extra_env=env)
        self.ids = itertools.count(1)
        found = session.xdotool("search", "--sync", "--onlyvisible", "--name", "Zarvo PDF").stdout.split()
        if not found:
            raise AssertionError("the main window did not appear")
        self.window = found[0]

    # ---- the page --------------------------------------------------------------------------------

    def run(self, op, *args, timeout=60):
        """Runs a page operation with its arguments; answers its value."""
        rid = next(self.ids)
        path = os.path.join(self.inbox, "%06d.json" % rid)
        with open(path + ".part", "w", encoding="utf-8") as f:
            json.dump({"id": rid, "op": op, "args": list(args)}, f)
        os.rename(path + ".part", path)
        answer = self.s.wait_report(lambda r: r.get("kind") == "answer" and r.get("id") == rid, timeout=timeout)
        if "error" in answer:
            raise AssertionError("the page operation %s%r failed: %s" % (op, args, answer["error"]))
        return answer["value"]

    def wait(self, what, op, *args, timeout=60):
        """Waits until a page operation answers a truthy value; answers that value."""
        value = self.run("wait", op, list(args), timeout * 1000, timeout=timeout + 30)
        if not value:
            raise AssertionError("timed out waiting for " + what)
        return value

    def rect(self, selector, what=None):
        """The client rectangle of the first element matching a selector, once it is shown."""
        return self.wait(what or selector, "rect", selector)

    # ---- the real pointer and keyboard -------------------------------------------------------------

    def move(self, x, y):
        self.s.xdotool("mousemove", "--window", self.window, str(round(x)), str(round(y)))

    def point(self, x, y, what):
        """Moves the pointer to x, y and waits until the page has seen it there."""
        self.move(x, y)
        self.wait("the pointer at " + what, "pointerAt", round(x), round(y))

    def click(self, x, y):
        self.point(x, y, "the click")
        self.s.xdotool("click", "1")

    def click_seen(self, x, y):
        """Clicks at x, y and waits until the page has handled the click (its button came up): what
        the click started has begun, or the click was refused, by then."""
        before = self.run("releases")
        self.click(x, y)
        self.wait("the click handled", "releasedSince", before)

    def click_element(self, selector):
        r = self.rect(selector)
        self.click(r["x"] + r["w"] / 2, r["y"] + r["h"] / 2)

    def drag(self, start, end, steps=12):
        """Presses the first button at start and moves to end in steps, each once the page has seen
        the one before, as a hand follows what the screen shows; releases the button at the end and
        answers once the page has seen it come up."""
        self.point(*start, "the drag's start")
        self.s.xdotool("mousedown", "1")
        self.wait("the button pressed at the drag's start", "buttonDown")
        for i in range(1, steps + 1):
            self.point(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps,
                       "step %d of %d of the drag" % (i, steps))
        self.s.xdotool("mouseup", "1")
        self.wait("the button let go at the drag's end", "buttonUp")

    def key(self, keys):
        self.s.xdotool("windowfocus", "--sync", self.window)
        self.s.xdotool("key", "--clearmodifiers", keys)

    def clipboard(self):
        """The text on the clipboard, read as any other program would read it."""
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.s.env(),
                              capture_output=True, timeout=20)
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None
