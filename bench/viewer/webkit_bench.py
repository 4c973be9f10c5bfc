"""The viewer benchmark in the real program: BUILD/bench/viewer/zarvo-viewer-bench-shell (the product page;
$ZARVO_TEST_SCRIPT runs before the page's scripts and zarvo_test_report appends to $ZARVO_TEST_REPORT)
on the display of xvfb-run, with private HOME and XDG folders for every start (tests/gui/guitest.py).
For each document and round it starts the program three times, sampling the memory of its processes:
  viewer     with the document as its argument: start to page 1's canvas, the longest main-thread gap
             since the app mounted, which pages are drawn once the view settles;
  empty      without a document: start to the end of start-up (the time and memory yardstick);
  reference  without a document, then bare pdf.js on the document in the page at the viewer's size.
Usage (run.sh does this under xvfb-run):
  /usr/bin/python3 bench/viewer/webkit_bench.py BUILD FIXTURE-FOLDER RESULTS.json [ROUNDS]"""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
sys.path.insert(0, HERE)

from guitest import Session  # noqa: E402
from proc_memory import TreeMemory  # noqa: E402

FILES = ["text-1000.pdf", "scanned-40mb.pdf", "small-200.pdf"]
TIMEOUT_S = 180
SETTLE_MS = 1500


def page_script(folder, config):
    parts = [f"window.__viewerBenchConfig = {json.dumps(config)};"]
    names = [os.path.join(HERE, "probe.js")]
    if config["mode"] == "reference":
        names.append(os.path.join(folder, "reference.js"))
    names.append(os.path.join(HERE, "webkit_run.js"))
    for name in names:
        with open(name, encoding="utf-8") as f:
            parts.append(f.read())
    return "\n".join(parts)


def run_program(program, folder, config, args=()):
    """Starts the program with the page script; answers its report with the memory and start time."""
    s = Session()
    s.display = os.environ["DISPLAY"]
    try:
        script = os.path.join(s.root, "bench.js")
        with open(script, "w", encoding="utf-8") as f:
            f.write(page_script(folder, dict(config, timeoutMs=TIMEOUT_S * 1000, settleMs=SETTLE_MS)))
        log = open(os.path.join(s.root, "program.log"), "wb")
        started = time.time() * 1000
        p = subprocess.Popen([program, *args], cwd=s.root, env=s.env(extra_env={"ZARVO_TEST_SCRIPT": script}),
                             stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        s.procs.append(p)
        memory = TreeMemory(p.pid)
        report = None
        deadline = time.time() + TIMEOUT_S + 30
        while report is None and time.time() < deadline and p.poll() is None:
            time.sleep(0.05)
            report = next((r for r in s.reports() if r.get("kind") == "viewerBench"), None)
        mem = memory.stop()
        log.close()
        if report is None:
            with open(os.path.join(s.root, "program.log"), encoding="utf-8", errors="replace") as f:
                tail = f.read()[-800:]
            report = {"error": f"no report (exit status {p.poll()}): {tail}"}
        return dict(report, startedEpoch=started, **mem)
    finally:
        s.close()


def main():
    build, folder, results = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    program = os.path.abspath(os.path.join(build, "bench", "viewer", "zarvo-viewer-bench-shell"))
    runs = []
    try:
        for name in FILES:
            path = os.path.join(folder, name)
            for round_ in range(1, rounds + 1):
                viewer = run_program(program, folder, {"mode": "open"}, [path])
                if viewer.get("firstPageEpoch"):
                    viewer["startToPageMs"] = viewer["firstPageEpoch"] - viewer["startedEpoch"]
                runs.append(dict(viewer, engine="webkit", file=name, kind="viewer", round=round_))
                size = {"width": viewer.get("width", 1000), "height": viewer.get("height", 1414)}
                ref = run_program(program, folder, dict(size, mode="reference", path=path))
                runs.append(dict(ref, engine="webkit", file=name, kind="reference", round=round_))
                empty = run_program(program, folder, {"mode": "empty"})
                if empty.get("readyEpoch"):
                    empty["startToReadyMs"] = empty["readyEpoch"] - empty["startedEpoch"]
                runs.append(dict(empty, engine="webkit", file=name, kind="empty", round=round_))
                print(f"webkit {name} round {round_}: page 1 after {viewer.get('startToPageMs', float('nan')):.0f} ms from start, "
                      f"start-up alone {empty.get('startToReadyMs', float('nan')):.0f} ms, bare pdf.js {ref.get('ms', float('nan')):.0f} ms"
                      + (f" ({viewer['error']})" if "error" in viewer else ""), file=sys.stderr)
    finally:
        with open(results, "w", encoding="utf-8") as f:
            json.dump(runs, f, indent=1)


if __name__ == "__main__":
    main()
