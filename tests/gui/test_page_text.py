"""Page text in the real program under Xvfb, with the real mouse and keyboard: "Select Text" and a
drag across a line select it, and Ctrl+C puts exactly that line on the clipboard; "Highlight" over a
line makes one highlight record carrying the line's text, which Save writes into the file."""

import json
import os
import re
import subprocess
import time
import unittest

from guitest import pdf_of_objects, started_session
from pagedriver import PageDriver

FIRST_LINE = "Quarterly figures arrive Monday"
SECOND_LINE = "Second line waits here"


def text_pdf():
    """One Letter page with two lines of Helvetica text, far apart."""
    content = ("BT /F1 28 Tf 72 680 Td (%s) Tj ET\nBT /F1 28 Tf 72 560 Td (%s) Tj ET\n" % (FIRST_LINE, SECOND_LINE)).encode()
    return pdf_of_objects([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ])


def spaced(text):
    return re.sub(r"\s+", " ", text or "").strip()


def stored_records(path):
    """The program's annotation records stored in a PDF file, read with qpdf."""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True, check=True).stdout
    records = []
    for value in json.loads(out)["qpdf"][1].values():
        entry = value.get("value") if isinstance(value, dict) else None
        if isinstance(entry, dict) and "/ZarvoAnnotation" in entry:
            text = entry["/ZarvoAnnotation"]
            if text.startswith("u:"):
                records.append(json.loads(text[2:]))
    return records


# The test's own page operations.
OPS = r"""{
  // The page's text spans that hold text, with their client rectangles, once the shown page's text
  // layer is complete (its end block is there), laid out at the page's present size, and takes
  // the pointer for the chosen tool.
  spans() {
    const stage = document.querySelector('.page-stage[data-page="1"]:not(.page-staged)');
    const layer = stage?.querySelector('.textLayer');
    if (!layer || !layer.querySelector('.endOfContent') || getComputedStyle(layer).pointerEvents !== 'auto') return null;
    const page = stage.getBoundingClientRect();
    const laid = layer.getBoundingClientRect();
    if (Math.abs(page.width - laid.width) > 1 || Math.abs(page.height - laid.height) > 1) return null;
    const spans = Array.from(layer.querySelectorAll('span'))
      .filter((s) => s.textContent.trim() !== '')
      .map((s) => { const r = s.getBoundingClientRect(); return { text: s.textContent, x: r.left, y: r.top, w: r.width, h: r.height }; });
    return spans.length >= 2 ? spans : null;
  },
  selection() {
    const s = window.getSelection();
    const rects = s.rangeCount === 0 ? [] : Array.from(s.getRangeAt(0).getClientRects()).filter((r) => r.width > 1 && r.height > 1);
    return { text: s.toString(), collapsed: s.isCollapsed, rects: rects.length };
  },
  highlights() {
    const m = Array.from(document.querySelectorAll('.annotation-layer[data-page="1"] .annotation-hit[data-kind="highlight"]'));
    return m.length ? m.map((e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; }) : null;
  },
  // The flatten question's button that keeps the marks editable.
  keepEditable() {
    const b = Array.from(document.querySelectorAll('.flatten-save-options button')).find((b) => b.textContent.includes('(NO)'));
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  },
  notice() {
    const t = document.querySelector('.toast')?.textContent || '';
    return t.includes('Saved') ? t : null;
  },
}"""


class PageTextTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)
        self.files = self.s.folder("files")
        self.path = os.path.join(self.files, "text.pdf")
        with open(self.path, "wb") as f:
            f.write(text_pdf())
        self.page = PageDriver(self.s, self.files, ["text.pdf"], ops=OPS)
        self.page.wait("the first page", "exists", '.page-stage[data-page="1"] canvas.pdf-canvas')

    def choose_tool(self, title):
        selector = '.ribbon-tool[title="%s"]' % title
        self.page.click_element(selector)
        self.page.wait(title, "hasClass", selector, "selected")
        spans = self.page.wait("the text layer", "spans")
        return {spaced(s["text"]): s for s in spans}

    def drag_across(self, span):
        """Drags from just inside the line's first letter to a little past its end, on the line's middle."""
        y = span["y"] + span["h"] / 2
        self.page.drag((span["x"] + 2, y), (span["x"] + span["w"] + 12, y))

    def test_a_dragged_line_is_selected_and_copied(self):
        spans = self.choose_tool("Select Text")
        self.drag_across(spans[FIRST_LINE])
        selection = self.page.run("selection")
        if spaced(selection["text"]) != FIRST_LINE:
            self.fail("selected %r; dragged over %r; the line's box after the drag: %r"
                      % (selection["text"], spans[FIRST_LINE], self.page.run("spans")))
        self.assertGreater(selection["rects"], 0, "the selection has no visible rectangle")

        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=self.s.env(), timeout=20)
        self.page.key("ctrl+c")
        deadline = time.time() + 60
        copied = None
        while time.time() < deadline:
            copied = self.page.clipboard()
            if copied:
                break
            time.sleep(0.2)
        self.assertEqual(spaced(copied), FIRST_LINE)

    def test_highlighting_a_line_makes_one_record_with_its_text_and_save_writes_it(self):
        spans = self.choose_tool("Highlight")
        line = spans[SECOND_LINE]
        self.drag_across(line)
        marks = self.page.wait("the highlight", "highlights")
        self.assertEqual(len(marks), 1, marks)
        mark = marks[0]
        # The highlight covers the line it was dragged over, not the other one.
        self.assertLess(abs((mark["y"] + mark["h"] / 2) - (line["y"] + line["h"] / 2)), line["h"] / 2, (mark, line))
        self.assertGreater(mark["w"], line["w"] * 0.9, (mark, line))
        self.assertTrue(self.page.run("selection")["collapsed"])

        self.page.key("ctrl+s")
        # The flatten question: keep the marks editable.
        self.page.rect(".flatten-save-options button", "the flatten question")
        no = self.page.wait("the flatten question's NO", "keepEditable")
        self.page.click(no["x"], no["y"])
        toast = self.page.wait("the saved notice", "notice")
        self.assertIn("Saved: " + self.path, toast)

        records = stored_records(self.path)
        self.assertEqual([r["kind"] for r in records], ["highlight"], records)
        self.assertEqual(spaced(records[0]["text"]), SECOND_LINE)
        # The record's rectangle lies on the second line of the page (baseline 560, 28 pt text).
        x1, y1, x2, y2 = records[0]["rect"]
        self.assertTrue(540 < (y1 + y2) / 2 < 600 and x1 < 80 and x2 > 300, records[0]["rect"])

    def test_a_highlight_over_two_lines_makes_one_record_per_line(self):
        spans = self.choose_tool("Highlight")
        first, second = spans[FIRST_LINE], spans[SECOND_LINE]
        self.page.drag((first["x"] + first["w"] * 0.5, first["y"] + first["h"] / 2),
                       (second["x"] + second["w"] * 0.5, second["y"] + second["h"] / 2), steps=20)
        marks = self.page.wait("the highlights", "highlights")
        self.assertEqual(len(marks), 2, marks)
        middles = sorted(m["y"] + m["h"] / 2 for m in marks)
        self.assertLess(abs(middles[0] - (first["y"] + first["h"] / 2)), first["h"] / 2, (marks, first))
        self.assertLess(abs(middles[1] - (second["y"] + second["h"] / 2)), second["h"] / 2, (marks, second))


if __name__ == "__main__":
    unittest.main()
