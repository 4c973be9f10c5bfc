"""Rounds of opening and closing documents in the real program under Xvfb, as a user does them:
each file handed over by a second start of the program, the tabs gone through with Ctrl+Tab and
closed with Ctrl+W (real keys through xdotool), and the memory of the program's processes read
from /proc between the steps. Shared by the GUI tests and the soak benchmark.

The page only watches: a probe script in the main window's page reports what it shows (tabs,
the active tab, whether the shown page is drawn, the page number, which pages are in view and
whether they are drawn, whether every page has its box, the active thumbnail, the key presses it
received and when it last received one and last scrolled), on request scrolls the page area from
top to bottom and back, and on request counts what the page still holds (its running workers, the
fonts in its font set and the font faces the engine has not collected)."""

import json
import os
import re
import time
import unittest
import zlib

from guitest import Session, ask, pdf_of_objects

# Watches the page and reports every change of what it shows as {kind: 'view', ...}, with the key
# presses the page received (keys), the time of the last one (lastKey), of the last scroll of
# any element (lastScroll) and of the last scroll of the page area itself (lastViewScroll);
# requests in the test inbox ({do: 'scroll', passes}) scroll the page area and report
# {kind: 'scrolled'};
# {do: 'census'} reports {kind: 'census', workers, parseWorkers, fonts, faces, canvases, canvasBytes,
# detachedCanvasBytes}: the workers the page started and has not ended, the serial numbers (in the
# order the page started its workers) of those among them that are its parse worker, the fonts in the page's
# font set, the font faces ever added to it that the engine has not yet collected, and the
# canvases the page made that still have pixels and are not yet collected, with the bytes of those
# pixels (width × height × 4), all of them and those of canvases outside the document.
PROBE_SCRIPT = r"""
(function () {
  'use strict';
  const shell = window.__ZARVO_SHELL__;
  // Every worker the page starts is counted until it is ended (the probe runs before the page),
  // with its serial number and whether it is the parse worker.
  const PageWorker = window.Worker;
  const running = new Map();
  let serial = 0;
  const terminate = PageWorker.prototype.terminate;
  PageWorker.prototype.terminate = function () {
    running.delete(this);
    return terminate.call(this);
  };
  window.Worker = function Worker(url, options) {
    const w = new PageWorker(url, options);
    running.set(w, { serial: ++serial, parse: !!options && options.name === 'zarvo-parse' });
    return w;
  };
  const parseWorkers = () => Array.from(running.values()).filter((w) => w.parse).map((w) => w.serial);
  window.Worker.prototype = PageWorker.prototype;
  // Every font face added to the page's font set is counted until the engine collects it.
  let faces = 0;
  const counted = new WeakSet();
  const collected = new FinalizationRegistry(() => { faces--; });
  const addFace = FontFaceSet.prototype.add;
  FontFaceSet.prototype.add = function (face) {
    if (face && !counted.has(face)) {
      counted.add(face);
      faces++;
      collected.register(face, null);
    }
    return addFace.call(this, face);
  };
  // Every canvas the page makes is followed until the engine collects it.
  const canvases = new Set();
  const createElement = Document.prototype.createElement;
  Document.prototype.createElement = function (name, options) {
    const element = createElement.call(this, name, options);
    if (element instanceof HTMLCanvasElement) canvases.add(new WeakRef(element));
    return element;
  };
  function canvasCensus() {
    let count = 0;
    let bytes = 0;
    let detached = 0;
    for (const ref of Array.from(canvases)) {
      const c = ref.deref();
      if (!c) canvases.delete(ref);
      else if (c.width > 0 && c.height > 0) {
        count++;
        bytes += c.width * c.height * 4;
        if (!c.isConnected) detached += c.width * c.height * 4;
      }
    }
    return { canvases: count, canvasBytes: bytes, detachedCanvasBytes: detached };
  }
  const report = (o) => shell.invoke('zarvo_test_report', o);
  // Every key press the page receives, and every scroll of any element and of the page area, with its time.
  const input = { keys: 0, lastKey: 0, lastScroll: 0, lastViewScroll: 0 };
  window.addEventListener('keydown', () => {
    input.keys++;
    input.lastKey = Date.now();
  }, true);
  document.addEventListener('scroll', (e) => {
    input.lastScroll = Date.now();
    if (e.target instanceof Element && e.target.matches('.pdf-scroll')) input.lastViewScroll = input.lastScroll;
  }, true);
  const activeName = () => document.querySelector('.tabs .tab.active .tab-name')?.textContent.replace('●', '').trim() ?? '';
  function inView() {
    // The pages whose boxes reach into the page area, whether each of them is drawn, the one at
    // the area's top third, and whether every page of the list has its box yet.
    const area = document.querySelector('.pdf-scroll');
    if (!area) return { visible: [], visibleDrawn: false, atLine: null, laidOut: false, keyScroll: false };
    const a = area.getBoundingClientRect();
    const line = a.top + Math.min(180, a.height / 3);
    const visible = [];
    let visibleDrawn = true;
    let atLine = null;
    // The stages stand in page order from top to bottom: the first one in view is found by
    // bisection, so that watching a long document costs its page little.
    const stages = area.querySelectorAll('.pages-stack > .page-stage:not(.page-staged)');
    let lo = 0;
    let hi = stages.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (stages[mid].getBoundingClientRect().bottom > a.top) hi = mid;
      else lo = mid + 1;
    }
    for (let i = lo; i < stages.length; i++) {
      const s = stages[i];
      const r = s.getBoundingClientRect();
      if (r.top >= a.bottom) break;
      visible.push(Number(s.dataset.page));
      if (!s.querySelector('canvas.pdf-canvas, .render-error')) visibleDrawn = false;
      if (r.top <= line && r.bottom >= line) atLine = Number(s.dataset.page);
    }
    return { visible, visibleDrawn: visible.length > 0 && visibleDrawn, atLine, laidOut: !area.querySelector('.pages-rest'),
             keyScroll: 'keyScroll' in area.dataset };
  }
  function state() {
    const stage = document.querySelector('.workspace');
    const page = Number(stage?.dataset.page ?? 0);
    const shown = document.querySelector(`.pages-stack .page-stage[data-page="${page}"]`);
    const drawn = !!shown?.querySelector('canvas.pdf-canvas, .render-error');
    const thumb = document.querySelector('.thumb-list .thumb.active');
    const field = document.querySelector('.doc-controls input.page-number');
    const view = inView();
    return {
      tabs: document.querySelectorAll('.tabs .tab').length,
      active: activeName(),
      page,
      field: field ? Number(field.value) : null,
      drawn,
      loading: !!document.querySelector('.page-navigation-loading'),
      thumb: thumb ? Number(thumb.dataset.page) : null,
      visible: view.visible,
      visibleDrawn: view.visibleDrawn,
      atLine: view.atLine,
      laidOut: view.laidOut,
      keyScroll: view.keyScroll,
      toast: document.querySelector('.toast .toast-text')?.textContent ?? '',
      started: !!document.querySelector('.app[data-started=true]'),
      dialog: !!document.querySelector('.modal-backdrop'),
      keys: input.keys,
      lastKey: input.lastKey,
      lastScroll: input.lastScroll,
      lastViewScroll: input.lastViewScroll,
    };
  }
  let last = '';
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  async function scroll(passes) {
    const area = document.querySelector('.pdf-scroll');
    if (!area) return report({ kind: 'scrolled', error: 'no page area' });
    for (let i = 0; i < passes; i++) {
      for (let down = true; ; ) {
        const before = area.scrollTop;
        area.scrollTop += down ? area.clientHeight * 2 : -area.clientHeight * 2;
        await pause(30);
        if (area.scrollTop === before) {
          if (!down) break;
          down = false;
        }
      }
    }
    report({ kind: 'scrolled', passes });
  }
  let busy = false;
  (function poll() {
    const now = JSON.stringify(state());
    if (now !== last) {
      last = now;
      report(Object.assign({ kind: 'view', at: Date.now() }, JSON.parse(now)));
    }
    if (!busy) {
      busy = true;
      shell.invoke('zarvo_test_inbox', {}).then(async (requests) => {
        for (const r of requests) {
          if (r && r.do === 'scroll') await scroll(r.passes || 1);
          else if (r && r.do === 'census') report(Object.assign({ kind: 'census', workers: running.size, parseWorkers: parseWorkers(), fonts: document.fonts.size, faces }, canvasCensus()));
        }
      }).catch(() => {}).finally(() => { busy = false; });
    }
    setTimeout(poll, 50);
  })();
})();
"""


def _field_kb(text, name):
    m = re.search(rf"^{name}:\s+(\d+)", text, re.M)
    return int(m.group(1)) if m else 0


_PAGE_BYTES = os.sysconf("SC_PAGE_SIZE")


def resident_mb(pid):
    """The resident memory of one process in MB, from /proc (its one-line statm, cheap to read
    often); 0 when the process is gone."""
    try:
        with open(f"/proc/{pid}/statm", encoding="ascii") as f:
            return int(f.read().split()[1]) * _PAGE_BYTES / 2**20
    except OSError:
        return 0.0


def process_memory_mb(pid):
    """(RSS, PSS) of one process in MB, from /proc."""
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as f:
            rss = _field_kb(f.read(), "VmRSS")
        with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as f:
            pss = _field_kb(f.read(), "Pss")
    except OSError:
        return (0.0, 0.0)
    return (rss / 1024.0, pss / 1024.0)


# ---- documents made for the rounds ------------------------------------------------------------

def _stream(data, extra=b""):
    return b"<< /Length %d " % len(data) + extra + b" >>\nstream\n" + data + b"\nendstream"


def mixed_pdf(seed, pages=4, stamp=False):
    """A few pages of text in an embedded-looking layout with a colour image on each: something
    for pdf.js to parse, decode and draw, different for every seed. With `stamp`, page 1 carries a
    stamp annotation (the page then reads the file's marks with pdf-lib in its parse worker)."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    side = 320 + seed % 7 * 16
    for p in range(pages):
        state = (seed * 7919 + p * 104729) & 0xFFFFFFFF or 1
        raw = bytearray()
        for y in range(side):
            for x in range(side):
                state = (state * 1103515245 + 12345) & 0x7FFFFFFF
                raw += bytes(((x * 3 + seed) & 0xFF, (y * 2 + p * 40) & 0xFF, (state >> 16) & 0xFF))
        objects.append(_stream(zlib.compress(bytes(raw), 1),
                               b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                               b"/BitsPerComponent 8 /Filter /FlateDecode" % (side, side)))
        image = len(objects)
        lines = b"".join(b"BT /F1 11 Tf 56 %d Td (Document %d, page %d, line %d of the minutes.) Tj ET\n"
                         % (760 - i * 16, seed, p + 1, i + 1) for i in range(24))
        content = lines + b"q 240 0 0 240 300 80 cm /Im Do Q"
        objects.append(_stream(content))
        contents = len(objects)
        annots = b""
        if stamp and p == 0:
            objects.append(b"<< /Type /Annot /Subtype /Stamp /Rect [56 560 256 620] /Name /Approved >>")
            annots = b" /Annots [%d 0 R]" % len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                       b"/XObject << /Im %d 0 R >> >> /Contents %d 0 R%s >>" % (image, contents, annots))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    return pdf_of_objects(objects, b"1.7")


# Page sizes of the long document: the first page is A4, the others differ from it, so every box
# laid out from the first page's size changes when its own size is read.
LONG_SIZES = [(595, 842), (612, 1008), (842, 595), (420, 595), (612, 792)]


def long_pdf(pages=1000):
    """`pages` pages, each with its number in large type; sizes cycle through LONG_SIZES."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"]
    kids = []
    for n in range(1, pages + 1):
        w, h = LONG_SIZES[(n - 1) % len(LONG_SIZES)] if n > 1 else LONG_SIZES[0]
        content = b"0.2 0.4 0.8 rg 20 20 %d 30 re f BT /F1 48 Tf 60 %d Td (Page %d) Tj ET" % (w - 40, h - 120, n)
        objects.append(_stream(content))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 3 0 R >> >> "
                       b"/Contents %d 0 R >>" % (w, h, len(objects)))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    return pdf_of_objects(objects, b"1.7")


# ---- the program ------------------------------------------------------------------------------

class Program:
    """The product page in the real program (`program`: a shell that runs $ZARVO_TEST_SCRIPT), on
    the display of `session` (tests/gui/guitest.py), with its files in `folder`. `wrap` goes before
    the program's command line (for example taskset)."""

    def __init__(self, session, program, folder, wrap=()):
        self.s = session
        self.program = program
        self.folder = folder
        self.wrap = tuple(wrap)
        self.inbox = os.path.join(session.root, "inbox")
        os.makedirs(self.inbox, exist_ok=True)
        script = os.path.join(session.root, "rounds-probe.js")
        with open(script, "w", encoding="utf-8") as f:
            f.write(PROBE_SCRIPT)
        self.extra_env = {"ZARVO_TEST_SCRIPT": script, "ZARVO_TEST_INBOX": self.inbox}
        self.proc = None
        self.window = None
        self.offset = 0
        self.views = []
        self.scrolled = 0
        self.censuses = []

    def _read_reports(self):
        """Takes the page's new reports from the report file (read on from where it was left)."""
        try:
            with open(self.s.report, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n") + 1
        self.offset += end
        for line in data[:end].splitlines():
            if not line.strip():
                continue
            r = json.loads(line)
            if r.get("kind") == "view":
                self.views.append(r)
            elif r.get("kind") == "scrolled":
                self.scrolled += 1
            elif r.get("kind") == "census":
                self.censuses.append(r)

    def start(self, args=()):
        self.proc = self.s.start(self.program, list(args), cwd=self.folder, extra_env=self.extra_env, wrap=self.wrap)
        self.wait_view(lambda v: v["started"], 120, "start-up")
        deadline = time.time() + 30
        while not self.window and time.time() < deadline:
            found = self.s.xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid)).stdout.split()
            self.window = found[0] if found else None
            time.sleep(0.2)
        if not self.window:
            raise AssertionError("the main window was not found")
        self.focus()

    def focus(self):
        self.s.xdotool("windowfocus", "--sync", self.window)

    def key(self, *keys):
        self.s.xdotool("windowfocus", "--sync", self.window, "key", *keys)

    def click_page(self):
        """A click on the page area (at 60 % of the window's width and height), as a person clicks
        into a document before paging through it."""
        self.focus()
        shell = self.s.xdotool("getwindowgeometry", "--shell", self.window).stdout
        size = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        self.s.xdotool("mousemove", "--window", self.window, str(int(int(size["WIDTH"]) * 0.6)),
                       str(int(int(size["HEIGHT"]) * 0.6)), "click", "1")

    def hold_key(self, key, seconds=2.0, repeat_ms=20):
        """Holds a key down as the keyboard repeats it: a press every `repeat_ms` for `seconds`.
        Answers (presses, the time of the first press, the time of the release)."""
        presses = int(seconds * 1000 / repeat_ms)
        held = time.time()
        self.s.xdotool("key", "--delay", "0", "--repeat", str(presses), "--repeat-delay", str(repeat_ms), key)
        return presses, held, time.time()

    def quiet(self, seconds, timeout):
        """Waits until the page has reported no change for `seconds`; answers its last view."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            v = self.view()
            if v and time.time() - v["at"] / 1000.0 >= seconds:
                return v
            time.sleep(0.1)
        raise AssertionError(f"the page did not settle within {timeout} s; last view {self.view()}")

    def view(self):
        """The last view the page reported."""
        self._read_reports()
        return self.views[-1] if self.views else None

    def wait_view(self, predicate, timeout, what):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(f"the program ended ({self.proc.returncode}) while waiting for {what}")
            v = self.view()
            if v and predicate(v):
                return v
            time.sleep(0.05)
        raise AssertionError(f"{what}: not within {timeout} s; last view {self.view()}")

    def web_process(self):
        """The web process of the main window (the largest when there are several)."""
        found = self.s.web_processes(self.proc.pid)
        if not found:
            raise AssertionError("no web process")
        return max(found, key=lambda pid: process_memory_mb(pid)[0])

    def memory(self):
        """{'web': (RSS, PSS), 'ui': (RSS, PSS)} in MB."""
        return {"web": process_memory_mb(self.web_process()), "ui": process_memory_mb(self.proc.pid)}

    def settled_web_mb(self, stable_s=4.0, spread=4.0, every=0.25, most=60):
        """The web process's RSS once it stops moving: sampled every `every` seconds until the
        samples of the last `stable_s` seconds lie within `spread` MB (at most `most` seconds);
        the lowest of those samples."""
        pid = self.web_process()
        need = int(round(stable_s / every)) + 1
        samples = []
        deadline = time.time() + most
        while True:
            samples.append(resident_mb(pid))
            tail = samples[-need:]
            if (len(tail) == need and max(tail) - min(tail) <= spread) or time.time() >= deadline:
                return min(tail)
            time.sleep(every)

    def open(self, name, timeout=60):
        """Hands the file over by a second start and waits for its tab to show its page drawn;
        answers the seconds that took, or None when the program refused the file (a notice)."""
        before = self.view()
        t0 = time.time()
        second = self.s.start(self.program, [name], cwd=self.folder, extra_env=self.extra_env)
        second.wait(timeout=30)
        toast = before["toast"] if before else ""

        def arrived(v):
            return (v["active"] == name and v["drawn"]) or v["dialog"] or (v["toast"] != toast and name in v["toast"])
        v = self.wait_view(arrived, timeout, f"opening {name}")
        if v["dialog"]:
            # A password prompt: the document is not opened.
            self.key("Escape")
            self.wait_view(lambda w: not w["dialog"], timeout, "the prompt to close")
            return None
        return time.time() - t0 if v["active"] == name else None

    def next_tab(self, timeout=60, again_after=15):
        """Ctrl+Tab; answers the seconds until the next tab shows its page drawn. A press that
        changed nothing within `again_after` seconds is given again, as a person would."""
        before = self.view()
        t0 = time.time()
        self.key("ctrl+Tab")
        deadline = t0 + timeout
        while True:
            try:
                self.wait_view(lambda v: v["active"] != before["active"], min(again_after, deadline - time.time()),
                               "the next tab")
                break
            except AssertionError:
                if time.time() >= deadline or self.proc.poll() is not None:
                    raise
                self.key("ctrl+Tab")
        self.wait_view(lambda v: v["active"] != before["active"] and v["drawn"], max(1, deadline - time.time()),
                       "the next tab drawn")
        return time.time() - t0

    def close_all(self, timeout=30):
        """Ctrl+W until no tab is left."""
        while True:
            v = self.view()
            if v["tabs"] == 0:
                return
            self.key("ctrl+w")
            self.wait_view(lambda w: w["tabs"] < v["tabs"], timeout, "closing a tab")

    def census(self, timeout=30):
        """What the page still holds (see PROBE_SCRIPT): running workers (and which are parse workers), fonts,
        font faces, canvases with pixels."""
        self._read_reports()
        count = len(self.censuses)
        ask(self.inbox, {"do": "census"})
        deadline = time.time() + timeout
        while time.time() < deadline:
            self._read_reports()
            if len(self.censuses) > count:
                return self.censuses[-1]
            time.sleep(0.2)
        raise AssertionError("the page did not answer the census")

    def wait_census(self, predicate, timeout):
        """Asks for the census (see census()) until one satisfies the predicate or `timeout` seconds
        passed; answers the last census."""
        deadline = time.time() + timeout
        while True:
            held = self.census()
            if predicate(held) or time.time() >= deadline:
                return held
            time.sleep(0.2)

    def scroll(self, passes, timeout=600):
        """Scrolls the shown document from top to bottom and back `passes` times."""
        self._read_reports()
        count = self.scrolled
        ask(self.inbox, {"do": "scroll", "passes": passes})
        deadline = time.time() + timeout
        while time.time() < deadline:
            self._read_reports()
            if self.scrolled > count:
                return
            time.sleep(0.2)
        raise AssertionError("scrolling did not finish")


class LongDocumentCase(unittest.TestCase):
    """A GUI test with a long document (`PAGES` pages, named `NAME`) in its own folder and the
    product program (`program`) ready to start on a display of its own."""

    PAGES = 1000
    NAME = "long-1000.pdf"
    program = os.environ.get("ZARVO_PRODUCTSHELL", "")

    def setUp(self):
        self.s = Session()
        self.s.start_display()
        self.folder = os.path.join(self.s.root, "docs")
        os.mkdir(self.folder)
        with open(os.path.join(self.folder, self.NAME), "wb") as f:
            f.write(long_pdf(self.PAGES))
        self.app = Program(self.s, self.program, self.folder)

    def tearDown(self):
        self.s.close()
