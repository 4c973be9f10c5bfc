"""Memory comes back when documents close, in the real program under Xvfb: a handful of documents
is opened (each handed over by a second start), gone through with Ctrl+Tab and closed with Ctrl+W,
several rounds over. The web process's settled memory after each round's closing must not keep
growing. The bounds are wide, so that the test does not flake; bench/soak holds the tight figures.
What the page itself holds is counted too: once the documents are closed only the two workers kept
ready for the next file still run (pdf.js's and a parse worker that has read none of the closed
documents), the engine has collected the font faces the documents added, and no canvas of theirs
keeps its pixels."""

import os
import unittest

from documentrounds import Program, mixed_pdf
from guitest import Session

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]
DOCUMENTS = 12
ROUNDS = 4
# Growth of the settled level per round after the first, and any round's level over the start, in MB.
GROWTH_PER_ROUND_MB = 25
CLOSED_OVER_START_MB = 150
# Font faces of closed documents the engine may not have collected yet (its collector scans the
# stack conservatively, so one may stay a while); every round adds dozens while it is open.
FACES_LEFT = 3
# How long the page may take to let go of what closed documents held (its parse worker ends once
# idle for a few seconds), in seconds.
LET_GO_S = 60


class DocumentMemoryTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.s.start_display()
        self.folder = os.path.join(self.s.root, "docs")
        os.mkdir(self.folder)
        self.names = []
        for i in range(DOCUMENTS):
            name = "doc-%02d.pdf" % (i + 1)
            with open(os.path.join(self.folder, name), "wb") as f:
                # The first document's stamp has the page read its marks in the parse worker.
                f.write(mixed_pdf(i + 1, stamp=i == 0))
            self.names.append(name)
        self.app = Program(self.s, PRODUCTSHELL, self.folder)

    def tearDown(self):
        self.s.close()

    def test_closing_documents_gives_the_memory_back(self):
        app = self.app
        app.start()
        start = app.settled_web_mb()
        closed = []
        for r in range(ROUNDS):
            for name in self.names:
                self.assertIsNotNone(app.open(name), f"{name} did not open")
            for _ in range(len(self.names) - 1):
                app.next_tab()
            opened = app.memory()["web"][0]
            held = app.census()
            self.assertGreater(held["workers"], len(self.names), f"round {r + 1}: {held}")
            # The parse worker that decided the documents' pages (and read the stamp's marks).
            self.assertEqual(len(held["parseWorkers"]), 1, f"round {r + 1}: {held}")
            reading = held["parseWorkers"][0]
            self.assertGreater(held["faces"], FACES_LEFT, f"round {r + 1}: the documents added no fonts: {held}")
            self.assertGreater(held["canvasBytes"], 0, f"round {r + 1}: no page drawn: {held}")
            app.close_all()
            # The page lets go of the documents' workers, fonts and canvases, then the web process
            # gives their memory back; the figure is read once both are done.
            def let_go(c):
                fresh = len(c["parseWorkers"]) == 1 and c["parseWorkers"][0] > reading
                return c["workers"] == 2 and fresh and c["faces"] <= FACES_LEFT and c["canvasBytes"] == 0

            app.wait_census(let_go, LET_GO_S)
            closed.append(app.settled_web_mb())
            held = app.census()
            self.assertEqual(held["workers"], 2, f"round {r + 1}: workers still run after closing: {held}")
            self.assertEqual(len(held["parseWorkers"]), 1, f"round {r + 1}: {held}")
            self.assertGreater(held["parseWorkers"][0], reading,
                               f"round {r + 1}: the parse worker that read the closed documents still runs: {held}")
            self.assertLessEqual(held["faces"], FACES_LEFT, f"round {r + 1}: the fonts of closed documents stay: {held}")
            self.assertEqual(held["canvasBytes"], 0, f"round {r + 1}: canvases of closed documents keep their pixels: {held}")
            print(f"round {r + 1}: web {opened:.0f} MB with {len(self.names)} documents open, {closed[-1]:.0f} MB settled after closing")
        growth = (closed[-1] - closed[0]) / (len(closed) - 1)
        print(f"start {start:.0f} MB; growth per round {growth:.1f} MB; highest level over start {max(closed) - start:.1f} MB")
        self.assertLessEqual(growth, GROWTH_PER_ROUND_MB, f"the web process keeps growing: {closed} MB after closing, start {start:.0f} MB")
        self.assertLessEqual(max(closed) - start, CLOSED_OVER_START_MB, f"closed documents keep memory: {closed} MB after closing, start {start:.0f} MB")
        self.assertIsNone(app.proc.poll())


if __name__ == "__main__":
    unittest.main()
