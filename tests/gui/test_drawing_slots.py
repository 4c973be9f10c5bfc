"""The page keeps drawing after a document is changed and the tool screens come and go, in the real
program under Xvfb with the real pointer: a 6-page file has a page rotated (View › Rotate Right) or
deleted (Pages › Delete Pages › Delete Current Page) between visits to Split, and afterwards every
page of the changed file, the other tab and a file opened last are drawn. Each page of the files is
one flat colour, so that what a canvas shows tells which page of which document it is: a Split
thumbnail or a page never shows a page of another document, or of the file before its change, under
its number. After the delete, Split's selection names only the pages that are left. Last, a burst
of changes, tool screens and tabs opened and closed in quick succession (seconds here; a minute when
ZARVO_DRAWING_BURST_SECONDS asks for it; ZARVO_DRAWING_BURST_SEED varies its steps) leaves every page of every tab, and a file opened then,
drawn."""

import os
import random
import time
import unittest

from guitest import pdf_of_objects, started_session
from pagedriver import PageDriver

# The pages' colours (0..1), page by page: the 6-page file, the second tab's file, the file opened last.
SIX = [(0.9, 0.1, 0.1), (0.1, 0.7, 0.1), (0.1, 0.2, 0.9), (0.9, 0.8, 0.1), (0.8, 0.1, 0.8), (0.1, 0.8, 0.8)]
OTHER = [(0.5, 0.5, 0.5)]
LAST = [(0.9, 0.5, 0.1)]
# Files the burst opens and closes as tabs.
MORE = {
    "more-1.pdf": [(0.3, 0.1, 0.5), (0.6, 0.3, 0.1)],
    "more-2.pdf": [(0.1, 0.4, 0.3), (0.9, 0.6, 0.7)],
    "more-3.pdf": [(0.3, 0.3, 0.1), (0.5, 0.8, 0.5)],
}
# How long the burst of changes, tool screens and tabs lasts; the environment may ask for longer
# (a minute, when tried by hand).
BURST_SECONDS = float(os.environ.get("ZARVO_DRAWING_BURST_SECONDS", "12"))
BURST_SEED = int(os.environ.get("ZARVO_DRAWING_BURST_SEED", "61"))

# What the test reads of the page. A canvas is sampled at its middle: [r, g, b] (0..255) and whether
# it is wider than tall. The "...Is" operations answer the sample only when it shows the page colour
# [r, g, b] (within what drawing and colour handling change) and, when `wide` is not null, the
# expected shape; the test waits for them.
OPS = r"""{
  started() { return !!document.querySelector('.app[data-started=true]') && document.querySelectorAll('.tabs .tab').length >= 2; },
  activeTabIs(name) { return document.querySelector('.tabs .tab.active .tab-name')?.textContent.replace('●', '').trim() === name; },
  pageCountIs(text) { return document.querySelector('.page-count')?.textContent === text; },
  sample(selector) {
    const c = document.querySelector(selector);
    if (!c || c.width < 4 || c.height < 4) return null;
    const [r, g, b] = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
    return [r, g, b, c.width > c.height];
  },
  showing(selector, colour, wide) {
    const s = this.sample(selector);
    const close = !!s && [0, 1, 2].every((i) => Math.abs(s[i] - colour[i]) <= 24);
    return close && (wide === null || s[3] === wide) ? s : null;
  },
  viewPage(n) { return `.pages-stack .page-stage[data-page="${n}"] canvas.pdf-canvas`; },
  viewThumb(n) { return `.thumb-list .thumb[data-page="${n}"] canvas`; },
  splitThumb(n) { return `.tool-screen:not([hidden]) .split-page[data-page="${n}"] canvas`; },
  viewPageIs(n, colour, wide) { return this.showing(this.viewPage(n), colour, wide); },
  viewThumbIs(n, colour, wide) { return this.showing(this.viewThumb(n), colour, wide); },
  splitThumbIs(n, colour, wide) { return this.showing(this.splitThumb(n), colour, wide); },
  sampleOf(kind, n) { return this.sample(this[kind](n)); },
  splitShown() { return !!document.querySelector('.merge-workspace:not([hidden]) .tool-screen:not([hidden]) .split-page-grid'); },
  splitCardsAre(n) { return document.querySelectorAll('.tool-screen:not([hidden]) .split-page').length === n; },
  splitState() {
    const screen = document.querySelector('.tool-screen:not([hidden])');
    return {
      selection: screen?.querySelector('.split-field input')?.value ?? null,
      error: screen?.querySelector('.split-results .merge-error')?.textContent ?? '',
      canSave: !!screen?.querySelector('.merge-save:not([disabled])'),
    };
  },
  documentShown() { return !!document.querySelector('.merge-workspace[hidden]') && !!document.querySelector('.pages-stack'); },
  // For the burst: what is on screen, and whether page n of the active tab shows one of the colours.
  screen() {
    return {
      tabs: Array.from(document.querySelectorAll('.tabs .tab-name'), (t) => t.textContent.replace('●', '').trim()),
      active: document.querySelector('.tabs .tab.active .tab-name')?.textContent.replace('●', '').trim() ?? '',
      pages: Number((document.querySelector('.page-count')?.textContent ?? '').replace('/', '').trim()) || 0,
      dialog: !!document.querySelector('.modal-backdrop'),
      tools: !document.querySelector('.merge-workspace')?.hidden,
    };
  },
  toolShown() { return !!document.querySelector('.merge-workspace:not([hidden]) .tool-screen:not([hidden])'); },
  // After a click on a tool: "screen" once its screen is shown; "refused" when the document is still
  // shown and nothing works (the click came while another change ran); null while it may come.
  toolClickAnswered() {
    if (this.toolShown()) return 'screen';
    const file = Array.from(document.querySelectorAll('button[aria-haspopup="menu"]')).find((b) => b.textContent.trim().startsWith('File'));
    return this.documentShown() && file && !file.disabled ? 'refused' : null;
  },
  // "drawn" once the shown tool screen's first thumbnail is drawn; "gone" when the screen went (a file
  // handed over opened over it).
  toolThumbDrawnOrGone() {
    if (!this.toolShown()) return 'gone';
    return this.sample('.tool-screen:not([hidden]) [data-page="1"] canvas') ? 'drawn' : null;
  },
  // What the shown tool screen's first thumbnail box holds, to say why it is not drawn.
  toolThumbState() {
    const box = document.querySelector('.tool-screen:not([hidden]) [data-page="1"]');
    const c = box?.querySelector('canvas');
    return { box: !!box, near: box?.getAttribute('data-near') ?? null, children: box ? box.childElementCount : -1,
      canvas: c ? [c.width, c.height] : null, cards: document.querySelectorAll('.tool-screen:not([hidden]) [data-page]').length,
      text: (document.querySelector('.tool-screen:not([hidden])')?.textContent ?? '').slice(0, 200) };
  },
  tabRect(name) {
    const tab = Array.from(document.querySelectorAll('.tabs .tab-name')).find((t) => t.textContent.replace('●', '').trim() === name);
    const r = tab?.getBoundingClientRect();
    return r && r.width > 0 ? { x: r.left, y: r.top, w: r.width, h: r.height } : null;
  },
  viewPageAmong(n, colours) {
    for (const colour of colours) {
      const s = this.showing(this.viewPage(n), colour, null);
      if (s) return s;
    }
    return null;
  },
}"""


def colour_pdf(colours, size=(200, 300)):
    """A PDF whose page k is filled with colours[k-1]."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for r, g, b in colours:
        content = b"%.2f %.2f %.2f rg 0 0 %d %d re f" % (r, g, b, size[0], size[1])
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R >>" % (size[0], size[1], len(objects)))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(colours)
    return pdf_of_objects(objects)


def rgb(colour):
    return [round(c * 255) for c in colour]


class DrawingSlotsTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)
        self.files = self.s.folder("files")
        for name, colours in [("six.pdf", SIX), ("other.pdf", OTHER), ("last.pdf", LAST), *MORE.items()]:
            with open(os.path.join(self.files, name), "wb") as f:
                f.write(colour_pdf(colours))
        self.d = PageDriver(self.s, self.files, ["other.pdf", "six.pdf"], ops=OPS)
        self.d.wait("both tabs", "started", timeout=180)

    # ---- steps a user takes, and what the test waits for -------------------------------------------

    def wait_drawn(self, kind, n, colour, wide=None, timeout=60):
        """Waits until the canvas of page n (kind: viewPage, viewThumb or splitThumb) shows the colour."""
        what = "%s %d drawn as %r%s" % (kind, n, colour, "" if wide is None else (" wide" if wide else " tall"))
        try:
            self.d.wait(what, kind + "Is", n, rgb(colour), wide, timeout=timeout)
        except AssertionError:
            self.fail("%s; it shows %r" % (what, self.d.run("sampleOf", kind, n)))

    def open_split(self, pages):
        self.d.click_element('[data-ribbon-tab="Pages"]')
        self.d.click_element('.ribbon-tool[title="Split"]')
        self.d.wait("the split screen", "splitShown")
        self.d.wait("%d split cards" % len(pages), "splitCardsAre", len(pages))
        for n, (colour, wide) in enumerate(pages, 1):
            self.wait_drawn("splitThumb", n, colour, wide)

    def back(self):
        self.d.click_element('.tool-screen:not([hidden]) .tool-back-button')
        self.d.wait("the document again", "documentShown")

    def check_every_page(self, pages):
        """Goes through the file with the Next page button and sees each page and its thumbnail drawn."""
        for n, (colour, wide) in enumerate(pages, 1):
            if n > 1:
                self.d.click_element('.doc-controls button[title="Next page"]')
            self.wait_drawn("viewPage", n, colour, wide)
            self.wait_drawn("viewThumb", n, colour, wide)

    def check_other_tabs(self):
        """The other tab draws, and so does a file handed over by a second start."""
        self.d.click_element('.tabs .tab:not(.active) .tab-name')
        self.d.wait("the other tab", "activeTabIs", "other.pdf")
        self.wait_drawn("viewPage", 1, OTHER[0])
        self.hand_over("last.pdf").wait(timeout=30)
        self.d.wait("the file opened last", "activeTabIs", "last.pdf")
        self.wait_drawn("viewPage", 1, LAST[0])

    def hand_over(self, name):
        """Opens a file as a second start of the program does (it hands the file over and ends)."""
        return self.s.start(os.environ["ZARVO_PRODUCTSHELL"], [name], cwd=self.files)

    def visits(self, change, after):
        """Split before the change, the change, then Split, back, Split, back (as the user did)."""
        six = [(c, False) for c in SIX]
        self.wait_drawn("viewPage", 1, SIX[0], False)
        self.open_split(six)
        self.back()
        change()
        self.open_split(after)
        self.back()
        self.open_split(after)
        state = self.d.run("splitState")
        self.back()
        self.check_every_page(after)
        self.check_other_tabs()
        self.assertIsNone(self.d.proc.poll(), "the program runs on")
        return state

    # ---- the two changes ---------------------------------------------------------------------------

    def test_split_draws_after_a_page_is_rotated_and_the_view_keeps_drawing(self):
        def rotate():
            self.d.click_element('[data-ribbon-tab="View"]')
            self.d.click_element('.ribbon-tool[title="Rotate Right"]:not([disabled])')
            self.wait_drawn("viewPage", 1, SIX[0], True)
        after = [(SIX[0], True)] + [(c, False) for c in SIX[1:]]
        state = self.visits(rotate, after)
        self.assertEqual(state, {"selection": "1,2,3,4,5,6", "error": "", "canSave": True})

    def test_split_draws_after_a_page_is_deleted_and_its_selection_names_the_pages_left(self):
        def delete():
            self.d.click_element('[data-ribbon-tab="Pages"]')
            self.d.click_element('.ribbon-tool[title="Delete Pages"]')
            self.d.click_element('.ribbon-tool[title="Delete Current Page"]:not([disabled])')
            self.d.wait("the page count 5", "pageCountIs", "/ 5")
            self.wait_drawn("viewPage", 1, SIX[1], False)
        after = [(c, False) for c in SIX[1:]]
        state = self.visits(delete, after)
        self.assertEqual(state, {"selection": "1,2,3,4,5", "error": "", "canSave": True})

    # ---- a burst of everything at once ---------------------------------------------------------------

    def try_click(self, selector):
        """Clicks the element if it is shown now; a user does not wait for what is not there."""
        r = self.d.run("rect", selector)
        if r:
            self.d.click(r["x"] + r["w"] / 2, r["y"] + r["h"] / 2)
        return bool(r)

    def burst_step(self, rng, handed_over):
        step = rng.choice(["rotate", "rotate", "delete", "undo", "split", "reorder", "next", "previous",
                           "open", "close", "switch"])
        if step == "rotate":
            self.try_click('[data-ribbon-tab="View"]')
            self.try_click('.ribbon-tool[title="Rotate %s"]:not([disabled])' % rng.choice(["Right", "Left"]))
        elif step == "delete" and self.d.run("screen")["pages"] > 2:
            self.try_click('[data-ribbon-tab="Pages"]')
            if self.try_click('.ribbon-tool[title="Delete Pages"]:not([disabled])'):
                self.try_click('.ribbon-tool[title="Delete Current Page"]:not([disabled])')
        elif step == "undo":
            self.d.key("ctrl+z")
        elif step in ("split", "reorder"):
            # Half the time the user looks at the screen's first thumbnail before going back. A click
            # that comes while another change runs opens nothing, and a file handed over a moment
            # before may open over the screen; neither is waited for.
            self.try_click('[data-ribbon-tab="Pages"]')
            tool = self.d.run("rect", '.ribbon-tool[title="%s"]:not([disabled])' % step.capitalize())
            if tool:
                self.d.click_seen(tool["x"] + tool["w"] / 2, tool["y"] + tool["h"] / 2)
                look = rng.random() < 0.5
                if look and self.d.wait("the %s click answered" % step, "toolClickAnswered") == "screen":
                    try:
                        seen = self.d.wait("a thumbnail of the %s screen drawn" % step, "toolThumbDrawnOrGone")
                    except AssertionError:
                        self.fail("a thumbnail of the %s screen is not drawn: %r" % (step, self.d.run("toolThumbState")))
                    if seen == "gone":
                        self.assertTrue(handed_over, "the %s screen went away with no file handed over" % step)
                self.try_click('.tool-screen:not([hidden]) .tool-back-button:not([disabled])')
        elif step in ("next", "previous"):
            self.try_click('.doc-controls button[title="%s page"]:not([disabled])' % step.capitalize())
        elif step == "open":
            handed_over.append(self.hand_over(rng.choice(sorted(MORE))))
        elif step == "close" and len(self.d.run("screen")["tabs"]) > 2:
            if self.try_click('.tabs .tab.active .close-tab'):
                self.try_click('.save-changes-dialog button:nth-of-type(2)')
        elif step == "switch":
            self.try_click('.tabs .tab:not(.active) .tab-name')
        return step

    def settle(self):
        """Answers what the burst left open (a question, a tool screen); answers what is on screen then."""
        for _ in range(20):
            screen = self.d.run("screen")
            if screen["dialog"]:
                if not self.try_click('.save-changes-dialog button:nth-of-type(2)'):
                    self.d.key("Escape")
                self.d.wait("the dialog answered", "absent", ".modal-backdrop")
            elif screen["tools"]:
                if self.try_click('.tool-screen:not([hidden]) .tool-back-button:not([disabled])'):
                    self.d.wait("the document again", "documentShown")
                else:
                    self.d.wait("the tool screen idle", "exists", ".tool-screen:not([hidden]) .tool-back-button:not([disabled])")
            else:
                return screen
        self.fail("the program did not come back to its documents: %r" % self.d.run("screen"))

    def go_to_first_page(self):
        """Types 1 into the page number field and presses Return, as a user goes back to the start."""
        self.d.click_element('.doc-controls input.page-number')
        self.d.key("ctrl+a")
        self.s.xdotool("type", "--delay", "50", "1")
        self.d.key("Return")
        self.d.wait("page 1 current", "exists", '.thumb-list .thumb.active[data-page="1"]')

    def test_a_burst_of_changes_tool_screens_and_tabs_leaves_every_tab_drawing(self):
        rng = random.Random(BURST_SEED)
        handed_over = []
        steps = 0
        end = time.time() + BURST_SECONDS
        done = {}
        while time.time() < end:
            step = self.burst_step(rng, handed_over)
            done[step] = done.get(step, 0) + 1
            steps += 1
        for p in handed_over:
            p.wait(timeout=60)
        screen = self.settle()
        colours = [rgb(c) for c in SIX + OTHER + LAST + [c for cs in MORE.values() for c in cs]]
        # Every tab draws every one of its pages, each in the colour of a page of one of the files.
        for name in screen["tabs"]:
            r = self.d.wait("the tab " + name, "tabRect", name)
            self.d.click(r["x"] + r["w"] / 2, r["y"] + r["h"] / 2)
            self.d.wait("the tab %s active" % name, "activeTabIs", name)
            pages = self.d.run("screen")["pages"]
            self.go_to_first_page()
            for n in range(1, pages + 1):
                if n > 1:
                    self.d.click_element('.doc-controls button[title="Next page"]')
                self.d.wait("page %d of %s drawn" % (n, name), "viewPageAmong", n, colours)
        # And a file opened now draws.
        self.hand_over("last.pdf").wait(timeout=30)
        self.d.wait("the file opened last", "activeTabIs", "last.pdf")
        self.wait_drawn("viewPage", 1, LAST[0])
        self.assertIsNone(self.d.proc.poll(), "the program runs on")
        print("burst: %d steps (%s) in %.0f s, %d tabs at the end" % (steps, ", ".join("%s %d" % kv for kv in sorted(done.items())), BURST_SECONDS, len(screen["tabs"])))


if __name__ == "__main__":
    unittest.main()
