"""The tool-file check in the real program under Xvfb: the page asks `inspect_tool_files` as
Maintenance does, and the back-end verifies what this installation runs on. Nothing is shipped
beside the test build, so the office suite, the Java runtime and WebKitGTK are checked against the
files their Debian packages installed; the PDF/A validator has no files at all and is missing."""

import json
import os
import unittest

from guitest import started_session

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]

DRIVER_SCRIPT = r"""
(function () {
  const report = (o) => window.__ZARVO_SHELL__.invoke('zarvo_test_report', Object.assign({ kind: 'tools' }, o));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  (async () => {
    while (!document.querySelector('.app[data-started=true]')) await sleep(50);
    const statuses = await window.__ZARVO_SHELL__.invoke('inspect_tool_files', {});
    report({ step: 'inspected', statuses });
  })().catch((e) => report({ step: 'failed', error: String(e) }));
})();
"""


class ToolFilesTest(unittest.TestCase):
    def setUp(self):
        self.s = started_session(self)

    def test_each_tool_is_checked_against_the_files_it_runs_from(self):
        script = self.s.write_file("driver.js", DRIVER_SCRIPT)
        self.s.start(PRODUCTSHELL, [], extra_env={"ZARVO_TEST_SCRIPT": script})
        r = self.s.wait_report(lambda r: r.get("kind") == "tools" and r.get("step") in ("inspected", "failed"), 240)
        self.assertEqual(r["step"], "inspected", r)
        statuses = {s["id"]: s for s in r["statuses"]}
        self.assertEqual([s["id"] for s in r["statuses"]], ["office", "java", "pdfa", "webview"])
        for tool in ("office", "java", "webview"):
            s = statuses[tool]
            # The system's packages, below the root, with every file dpkg recorded found intact.
            self.assertEqual(s["state"], "ready", json.dumps(s)[:2000])
            self.assertEqual(s["folder"], "/", tool)
            self.assertGreater(s["checked"], 0, tool)
        self.assertGreater(statuses["office"]["checked"], 100, "the suite's packages, not a single file")
        pdfa = statuses["pdfa"]
        self.assertEqual((pdfa["state"], pdfa["checked"]), ("missing", 0), "no validator files: never verified")
        for s in r["statuses"]:
            self.assertFalse(s["state"] == "ready" and s["checked"] == 0, s["id"])


if __name__ == "__main__":
    unittest.main()
