"""Damaged page trees in the real program under Xvfb, with the real pointer and keyboard: a table of
small files whose page tree loops, lists a node twice, lists a node twice at every level of 18 (a
"diamond" of 2^18 paths to one page), lies in its Count, holds Kids that is no array, carries
garbled bytes, reaches a page along two paths, or nests 20,000 levels deep. Each page of each file
carries its own text ("Page <n>"); two files are large (5 MB of unused bytes; 520 pages). In one program start every file opens; the viewer's page count (the only one it ever shows),
the print window's sheet count and the pages Save As writes after Pages › Delete Pages › Delete
Current Page (on page 2, where there is one) agree, and the text of every page written shows which page went. A file in
which no page can be found is refused with the "Cannot open" notice. No parser's or script
engine's text ever reaches the window. The browser tests try every tool in Chromium; here the
script engine, and its stack, are WebKit's."""

import os
import re
import subprocess
import time
import unittest

from guitest import pdf_of_objects, started_session
from pagedriver import PageDriver
from test_print_window import CupsPeer

RAW = re.compile(r"Maximum call stack|line:\d+ col:\d+|Failed to parse|Invalid PDF structure|circular reference|\.\.")
PRINT_TITLE = "Print - Zarvo PDF"

# What the test reads of the page: every notice shown since the start, the page count, the whole
# text shown, and the print window's sheet count (read in the print window's own page).
OPS = r"""{
  started() { return !!document.querySelector('.app[data-started=true]'); },
  watchNotices() {
    if (window.__notices) return true;
    window.__notices = [];
    const seen = () => {
      const text = document.querySelector('.toast-text')?.textContent ?? '';
      if (text && window.__notices[window.__notices.length - 1] !== text) window.__notices.push(text);
    };
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true });
    seen();
    return true;
  },
  notices() { return window.__notices ?? []; },
  watchCounts() {
    if (window.__counts) return true;
    window.__counts = {};
    window.__countsRead = {};
    const seen = () => {
      const name = document.querySelector('.tabs .tab.active .tab-name')?.getAttribute('title');
      const text = document.querySelector('.doc-controls .page-count')?.textContent ?? '';
      if (!name || !text || window.__countsRead[name]) return;
      const counts = (window.__counts[name] = window.__counts[name] ?? []);
      if (counts[counts.length - 1] !== text) counts.push(text);
    };
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true });
    seen();
    return true;
  },
  countsShown(name) {
    window.__countsRead[name] = true;
    return window.__counts[name] ?? [];
  },
  noticeStarting(prefix) { return (window.__notices ?? []).find((t) => t.startsWith(prefix)) ?? ''; },
  lastNoticeStarting(prefixes) {
    const text = document.querySelector('.toast-text')?.textContent ?? '';
    return prefixes.some((p) => text.startsWith(p)) ? text : '';
  },
  tabSide(name) {
    const strip = document.querySelector('.tabs').getBoundingClientRect();
    const tab = document.querySelector(`.tabs .tab-name[title="${CSS.escape(name)}"]`)?.closest('.tab')?.getBoundingClientRect();
    if (!tab) return 'none';
    if (tab.left < strip.left) return 'left';
    if (tab.right > strip.right) return 'right';
    return 'in';
  },
  stripScroll() { return document.querySelector('.tabs').scrollLeft; },
  stripMovedAndStill(before) {
    const now = document.querySelector('.tabs').scrollLeft;
    const still = window.__stripLast === now;
    window.__stripLast = now;
    return now !== before && still;
  },
  hasTab(name) { return !!document.querySelector(`.tabs .tab-name[title="${CSS.escape(name)}"]`); },
  activeTabIs(name) { return document.querySelector('.tabs .tab.active .tab-name')?.getAttribute('title') === name; },
  pageCount() { return document.querySelector('.page-count')?.textContent ?? null; },
  pageCountIs(n) { return document.querySelector('.page-count')?.textContent === '/ ' + n; },
  currentPageIs(n) { return document.querySelector('.page-number')?.value === String(n); },
  printable() {
    const b = document.querySelector('.doc-controls button[aria-label="Print PDF"]');
    return !!b && !b.disabled;
  },
  shownText() { return document.body.innerText; },
  async askPrintSheets(token) {
    const script = `(function look() {
      const e = document.querySelector('.native-print-sheet-number');
      const t = e ? e.textContent : '';
      if (/^\\d+ \\/ \\d+$/.test(t)) window.__ZARVO_SHELL__.invoke('zarvo_test_report', { kind: 'print-sheets', token: ${JSON.stringify(token)}, text: t });
      else setTimeout(look, 100);
    })();`;
    await window.__ZARVO_SHELL__.invoke('zarvo_test_run_script', { label: 'print-preview', script });
    return true;
  },
  async printWindowShown(shown) {
    const windows = await window.__ZARVO_SHELL__.invoke('zarvo_test_windows', {});
    return windows.some((w) => w.title === 'Print - Zarvo PDF' && w.visible) === shown;
  },
}"""

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def text_content(n):
    c = b"BT /F1 28 Tf 30 90 Td (Page %d) Tj ET" % n
    return b"<< /Length %d >>\nstream\n" % len(c) + c + b"\nendstream"


class Tree:
    """A file built object by object: numbered pages, each with its text, and page tree nodes whose
    Kids and Count are written as given."""

    def __init__(self):
        self.objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None, FONT]

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def reserve(self):
        return self.add(None)

    def set(self, number, body):
        self.objects[number - 1] = body

    def page(self, n, parent):
        content = self.add(text_content(n))
        return self.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 200] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 3 0 R >> >> >>" % (parent, content))

    def node(self, number, kids, count, parent=None):
        """The node `number` over `kids` (object numbers, or raw bytes for Kids itself)."""
        listed = kids if isinstance(kids, bytes) else b"[" + b" ".join(b"%d 0 R" % k for k in kids) + b"]"
        up = b" /Parent %d 0 R" % parent if parent else b""
        self.set(number, b"<< /Type /Pages%s /Kids %s /Count %d >>" % (up, listed, count))

    def pdf(self):
        return pdf_of_objects(self.objects)


def padded(t, size=5 * 1024 * 1024):
    """An object that no page uses, so that the file is far larger than its pages make it."""
    t.add(b"<< /Length %d >>\nstream\n" % size + bytes(size) + b"\nendstream")


def flat(count, root_count=None, pad=False):
    t = Tree()
    pages = [t.page(n, 2) for n in range(1, count + 1)]
    t.node(2, pages, count if root_count is None else root_count)
    if pad:
        padded(t)
    return t.pdf()


def looped(count=12, loop_at=10):
    """Page `loop_at` under a node that lists the root before it."""
    t = Tree()
    inner = t.reserve()
    pages = [t.page(n, inner if n == loop_at else 2) for n in range(1, count + 1)]
    t.node(inner, [2, pages[loop_at - 1]], 1, parent=2)
    t.node(2, [inner if n == loop_at else pages[n - 1] for n in range(1, count + 1)], count)
    return t.pdf()


def node_listed_twice():
    """The root lists one node twice, with a Count of its two pages once."""
    t = Tree()
    inner = t.reserve()
    pages = [t.page(n, inner) for n in (1, 2)]
    t.node(inner, pages, 2, parent=2)
    t.node(2, [inner, inner], 2)
    return t.pdf()


def diamond(levels=18):
    """`levels` nodes, each listing the next one twice, over one page; every Count 1."""
    t = Tree()
    nodes = [t.reserve() for _ in range(levels)]
    page = t.page(1, nodes[-1])
    for i, node in enumerate(nodes):
        below = nodes[i + 1] if i + 1 < levels else page
        t.node(node, [below, below] if i + 1 < levels else [below], 1, parent=nodes[i - 1] if i else 2)
    t.node(2, [nodes[0]], 1)
    return t.pdf()


def kids_not_an_array():
    t = Tree()
    page = t.page(1, 2)
    t.node(2, b"%d 0 R" % page, 1)
    return t.pdf()


def two_paths():
    """Page 2 listed by the root and again by a node below it."""
    t = Tree()
    inner = t.reserve()
    pages = [t.page(n, 2) for n in (1, 2, 3)]
    t.node(inner, [pages[1]], 1, parent=2)
    t.node(2, [pages[0], pages[1], inner, pages[2]], 4)
    return t.pdf()


def deep(depth=20_000):
    """Page 1 under the root, page 2 at the end of a chain of `depth` nodes."""
    t = Tree()
    first = t.page(1, 2)
    chain = [t.reserve() for _ in range(depth)]
    last = t.page(2, chain[-1])
    for i, node in enumerate(chain):
        t.node(node, [chain[i + 1] if i + 1 < depth else last], 1, parent=chain[i - 1] if i else 2)
    t.node(2, [first, chain[0]], 2)
    return t.pdf()


def garbled(count=12, at=5):
    """`count` pages; the object of page `at` overwritten with bytes of noise (no digits)."""
    data = bytearray(flat(count))
    # Objects: catalog 1, root 2, font 3, then content and page of each page in turn.
    number = 3 + 2 * at
    start = data.index(b"\n%d 0 obj" % number) + 1
    end = data.index(b"endobj", start) + len(b"endobj")
    state = 20_240_917
    for i in range(start, end):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        byte = (state >> 16) & 0xFF
        data[i] = byte + 0x40 if 0x30 <= byte <= 0x39 else byte
    return bytes(data)


def texts(numbers):
    return ["Page %d" % n for n in numbers]


# [file, bytes, the pages as the program decides them]
CASES = [
    ("Looped.pdf", looped(12, 10), texts(range(1, 13))),
    ("NodeTwice.pdf", node_listed_twice(), texts([1, 2])),
    ("Diamond.pdf", diamond(18), texts([1])),
    ("CountHigh.pdf", flat(3, root_count=5), texts([1, 2, 3])),
    ("CountLow.pdf", flat(3, root_count=1), texts([1, 2, 3])),
    ("Garbled.pdf", garbled(12, 5), texts([n for n in range(1, 13) if n != 5])),
    ("TwoPaths.pdf", two_paths(), texts([1, 2, 3])),
    ("Deep.pdf", deep(20_000), texts([1, 2])),
    # Large files are decided as the small ones are: 5 MB, and 520 pages.
    ("LargeCountLow.pdf", flat(3, root_count=1, pad=True), texts([1, 2, 3])),
    ("LongCountLow.pdf", flat(520, root_count=510), texts(range(1, 521))),
]
REFUSED = "KidsNotArray.pdf"


def page_texts(path):
    """The text of each page of a PDF as poppler reads it, white space collapsed."""
    count = int(re.search(r"Pages:\s+(\d+)", subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=60).stdout).group(1))
    out = []
    for n in range(1, count + 1):
        text = subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), path, "-"], capture_output=True, text=True, timeout=60).stdout
        out.append(" ".join(text.split()))
    return out


class DamagedTreesTest(unittest.TestCase):
    def setUp(self):
        self.cups = CupsPeer()
        self.addCleanup(self.cups.close)
        self.s = started_session(self)
        self.files = self.s.folder("files")
        self.downloads = self.s.downloads_folder()
        self.sheet_reads = 0

    def print_window_sheets(self, d):
        """Opens the print window with the Print PDF button, reads its sheet count, closes it with Escape."""
        d.wait("printing offered", "printable", timeout=120)
        d.click_element('.doc-controls button[aria-label="Print PDF"]')
        d.wait("the print window", "printWindowShown", True, timeout=120)
        self.sheet_reads += 1
        token = "read-%d" % self.sheet_reads
        # The print window's page may still be loading when the probe first goes in: it is put in
        # again until the page answers.
        deadline = time.time() + 120
        sheets = None
        while sheets is None:
            d.run("askPrintSheets", token)
            try:
                sheets = self.s.wait_report(lambda r: r.get("kind") == "print-sheets" and r.get("token") == token, timeout=5)["text"]
            except AssertionError:
                if time.time() > deadline:
                    raise
        window = self.s.shown_window(PRINT_TITLE)
        self.s.xdotool("windowfocus", "--sync", window)
        self.s.xdotool("key", "Escape")
        d.wait("the print window closed", "printWindowShown", False, timeout=120)
        return sheets

    def show_tab(self, d, name):
        """Scrolls the tab strip with its arrows, as a person does, until the tab stands inside it."""
        for _ in range(50):
            side = d.run("tabSide", name)
            if side == "in":
                return
            before = d.run("stripScroll")
            d.click_element('.tab-scroll-arrow[aria-label="Scroll tabs %s"]' % side)
            d.wait("the tab strip scrolled %s" % side, "stripMovedAndStill", before)
        self.fail("the tab of %s never came into the strip" % name)

    def test_every_part_of_the_program_reads_the_same_pages_of_a_damaged_tree(self):
        for name, data, _ in CASES:
            with open(os.path.join(self.files, name), "wb") as f:
                f.write(data)
        with open(os.path.join(self.files, REFUSED), "wb") as f:
            f.write(kids_not_an_array())
        names = [name for name, _, _ in CASES]
        d = PageDriver(self.s, self.files, names + [REFUSED], ops=OPS, extra_env={"CUPS_SERVER": self.cups.socket})
        d.wait("the page", "started", timeout=180)
        d.run("watchNotices")
        # The page counts each file's tab shows, from its opening until it has been read below.
        d.run("watchCounts")

        # The file with no page is refused, and never shown as a made-up page.
        refusal = d.wait("the refusal of %s" % REFUSED, "noticeStarting", "Cannot open %s." % REFUSED, timeout=240)
        self.assertIn("damaged", refusal)

        saves = 0
        for name, _, pages in CASES:
            with self.subTest(name=name):
                d.wait("the tab of %s" % name, "hasTab", name, timeout=240)
                self.show_tab(d, name)
                d.click_element('.tabs .tab-name[title="%s"]' % name)
                d.wait("%s shown" % name, "activeTabIs", name)
                d.wait("%s: the page count %d" % (name, len(pages)), "pageCountIs", len(pages), timeout=120)
                # Page 1 may show before the pages are decided, but the count only once they are.
                self.assertEqual(d.run("countsShown", name), ["/ %d" % len(pages)], "%s: the counts shown since it opened" % name)

                self.assertEqual(self.print_window_sheets(d), "1 / %d" % len(pages), "%s: the print window's sheets" % name)
                self.assertEqual(d.run("pageCount"), "/ %d" % len(pages), "%s: the count after printing" % name)

                kept = pages
                if len(pages) > 1:
                    # Delete Current Page on page 2: the pages written are the others.
                    d.click_element('.doc-controls button[aria-label="Next page"]')
                    d.wait("%s: page 2" % name, "currentPageIs", 2)
                    d.click_element('[data-ribbon-tab="Pages"]')
                    d.click_element('.ribbon-tool[title="Delete Pages"]')
                    d.click_element('.ribbon-tool[title="Delete Current Page"]:not([disabled])')
                    notice = d.wait("%s: the delete's notice" % name, "lastNoticeStarting", ["Document changed", "Cannot delete"], timeout=120)
                    self.assertEqual(notice, "Document changed in memory. Use Save As to save a copy.", name)
                    kept = pages[:1] + pages[2:]
                    d.wait("%s: the page count %d after the delete" % (name, len(kept)), "pageCountIs", len(kept), timeout=120)

                d.click_element('.doc-controls button[aria-label="Save As"]')
                saves += 1
                target = os.path.join(self.downloads, name)
                self.assertTrue(self.s.accept_save_dialog(saves, target), "%s was saved" % target)
                d.wait("%s: the save's notice" % name, "lastNoticeStarting", ["Saved as"], timeout=120)
                self.assertEqual(page_texts(target), kept, "%s: the pages written after the delete" % name)
                self.assertEqual(d.run("pageCount"), "/ %d" % len(kept), "%s: the count after saving" % name)

        shown = d.run("shownText") + "\n".join(d.run("notices"))
        raw = RAW.search(shown)
        self.assertIsNone(raw, "the window shows %r" % (raw and shown[max(0, raw.start() - 80):raw.end() + 80]))
        self.assertIsNone(d.proc.poll(), "the program runs on")


if __name__ == "__main__":
    unittest.main()
