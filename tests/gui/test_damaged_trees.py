"""Damaged page trees in the real program under Xvfb, with the real pointer: a PDF whose page tree
refers back to an ancestor, and one whose second page lies 20,000 levels down, open and lose their
current page with Pages › Delete Pages › Delete Current Page, as the viewer shows them; no parser's
or script engine's text ever reaches the window. The browser tests try every tool in Chromium; here
the script engine, and its stack, are WebKit's."""

import os
import re
import unittest

from guitest import looped_tree_pdf, pdf_of_objects, started_session
from pagedriver import PageDriver

RAW = re.compile(r"Maximum call stack|line:\d+ col:\d+|Failed to parse|Invalid PDF structure|\.\.")

# What the test reads of the page: the delete's notice, the page count and the whole text shown.
OPS = r"""{
  deleteNotice() {
    const text = document.querySelector('.toast-text')?.textContent ?? '';
    return text.startsWith('Document changed') || text.startsWith('Cannot delete') ? text : '';
  },
  pageCountIs(n) { return document.querySelector('.page-count')?.textContent === '/ ' + n; },
  shownText() { return document.body.innerText; },
  started() { return !!document.querySelector('.app[data-started=true]') && !!document.querySelector('.tabs .tab'); },
}"""


def deep_tree_pdf(depth=20_000):
    """Two grey pages: the first under the root, the second at the end of a chain of `depth` page
    tree nodes (root [page 1, n1], n1 [n2], …, n<depth> [page 2])."""
    page1, page2, first_node = 3, 4, 7
    nodes = list(range(first_node, first_node + depth))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%d 0 R %d 0 R] /Count 2 >>" % (page1, nodes[0]),
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
               b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>" % nodes[-1]]
    for c in (b"0.5 g 0 0 10 20 re f", b"0.5 g 0 0 20 20 re f"):
        objects.append(b"<< /Length %d >>\nstream\n" % len(c) + c + b"\nendstream")
    for i, node in enumerate(nodes):
        parent = 2 if i == 0 else nodes[i - 1]
        kid = nodes[i + 1] if i + 1 < depth else page2
        objects.append(b"<< /Type /Pages /Parent %d 0 R /Kids [%d 0 R] /Count 1 >>" % (parent, kid))
    return pdf_of_objects(objects)


class DamagedTreesTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)
        self.files = self.s.folder("files")

    def delete_current_page(self, name, data, pages):
        with open(os.path.join(self.files, name), "wb") as f:
            f.write(data)
        d = PageDriver(self.s, self.files, [name], ops=OPS)
        d.wait("the document's tab", "started", timeout=180)
        d.wait("the page count %d" % pages, "pageCountIs", pages, timeout=120)

        d.click_element('[data-ribbon-tab="Pages"]')
        d.click_element('.ribbon-tool[title="Delete Pages"]')
        d.click_element('.ribbon-tool[title="Delete Current Page"]:not([disabled])')
        toast = d.wait("the delete's notice", "deleteNotice", timeout=120)
        self.assertEqual(toast, "Document changed in memory. Use Save As to save a copy.", name)
        d.wait("the page count %d after the delete" % (pages - 1), "pageCountIs", pages - 1)
        shown = d.run("shownText")
        raw = RAW.search(shown)
        self.assertIsNone(raw, "%s: the window shows %r" % (name, raw and shown[max(0, raw.start() - 80):raw.end() + 80]))
        self.assertIsNone(d.proc.poll(), "the program runs on")

    def test_a_looped_tree_loses_its_current_page(self):
        self.delete_current_page("Looped.pdf", looped_tree_pdf(12, 10), 12)

    def test_a_tree_20000_levels_deep_loses_its_current_page(self):
        self.delete_current_page("Deep.pdf", deep_tree_pdf(20_000), 2)


if __name__ == "__main__":
    unittest.main()
