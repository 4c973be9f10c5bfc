"""The soak benchmark in the real program (run.sh runs it under xvfb-run): rounds of opening,
going through and closing documents, then scrolling a long document, with the memory of the web
process sampled between the steps. Usage:
  /usr/bin/python3 bench/soak/soak_bench.py PROGRAM WORK-FOLDER CORPUS-FOLDER [ROUNDS]"""

import os
import shutil
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))

from documentrounds import Program, long_pdf, mixed_pdf  # noqa: E402
from guitest import Session  # noqa: E402

SCROLL_PASSES = 5
LONG = "long-1000.pdf"


def documents(folder, corpus, most):
    """Copies up to `most` PDFs of the corpus (or makes 20) into `folder`; answers their names."""
    names = []
    if os.path.isdir(corpus):
        for entry in sorted(os.listdir(corpus)):
            path = os.path.join(corpus, entry)
            if entry.lower().endswith(".pdf") and 2048 <= os.path.getsize(path) <= 8 * 1024 * 1024 and len(names) < most:
                name = "%02d-%s" % (len(names) + 1, entry)
                shutil.copyfile(path, os.path.join(folder, name))
                names.append(name)
        print(f"corpus: {len(names)} documents from {corpus}", file=sys.stderr)
    if not names:
        for i in range(20):
            name = "made-%02d.pdf" % (i + 1)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(mixed_pdf(i + 1))
            names.append(name)
        print(f"corpus missing ({corpus}): {len(names)} documents made", file=sys.stderr)
    return names


def main():
    program, work, corpus = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 4
    folder = os.path.join(work, "docs")
    os.makedirs(folder)
    names = documents(folder, corpus, int(os.environ.get("SOAK_DOCS", "60")))
    with open(os.path.join(folder, LONG), "wb") as f:
        f.write(long_pdf(1000))

    s = Session()
    s.display = os.environ["DISPLAY"]
    opens, switches, refused = [], [], set()
    try:
        app = Program(s, program, folder)
        app.start()
        start = app.settled_web_mb()
        print(f"start: web {start:.0f} MB, ui {app.memory()['ui'][0]:.0f} MB", file=sys.stderr)
        closed = []
        for r in range(1, rounds + 1):
            for name in names:
                took = app.open(name)
                if took is None:
                    refused.add(name)
                else:
                    opens.append(took)
            tabs = app.view()["tabs"]
            for _ in range(max(0, tabs - 1)):
                switches.append(app.next_tab())
            time.sleep(3)
            opened = app.memory()
            app.close_all()
            closed.append(app.settled_web_mb())
            print(f"round {r}: {tabs} tabs; web {opened['web'][0]:.0f} MB with them open (PSS {opened['web'][1]:.0f}), "
                  f"{closed[-1]:.0f} MB settled after closing; ui {app.memory()['ui'][0]:.0f} MB", file=sys.stderr)

        app.open(LONG, timeout=120)
        app.key("End")
        app.wait_view(lambda v: v["page"] == 1000 and v["drawn"] and not v["loading"], 60, "End")
        app.key("Home")
        app.wait_view(lambda v: v["page"] == 1 and v["drawn"] and not v["loading"], 60, "Home")
        before_scroll = app.settled_web_mb()
        peak = before_scroll
        passes = []
        for i in range(SCROLL_PASSES):
            app.scroll(1)
            peak = max(peak, app.memory()["web"][0])
            passes.append(app.settled_web_mb())
            print(f"scroll pass {i + 1}: web {passes[-1]:.0f} MB settled", file=sys.stderr)
        after_scroll = passes[-1]
        print(f"long document: web {before_scroll:.0f} MB before scrolling, peak {peak:.0f} MB, "
              f"{after_scroll:.0f} MB settled after {SCROLL_PASSES} passes", file=sys.stderr)
        held = app.census()
        print(f"canvas pixels the page holds: {held['canvasBytes'] / 2**20:.1f} MiB in {held['canvases']} canvases, "
              f"{held['detachedCanvasBytes'] / 2**20:.1f} MiB of them preview frames", file=sys.stderr)
        app.close_all()
        final = app.settled_web_mb()
        print(f"all closed at the end: web {final:.0f} MB", file=sys.stderr)
    finally:
        s.close()

    if refused:
        print(f"refused by the program: {len(refused)} ({', '.join(sorted(refused)[:8])}...)", file=sys.stderr)
    nan = float("nan")
    growth = (closed[-1] - closed[0]) / (len(closed) - 1) if len(closed) > 1 else nan
    print(f"RATIO web_growth_per_round_mb {growth:.1f}")
    print(f"RATIO web_closed_over_start_mb {closed[-1] - start if closed else nan:.1f}")
    print(f"RATIO web_scroll_growth_mb {after_scroll - before_scroll:.1f}")
    print(f"RATIO web_scroll_growth_after_first_pass_mb {passes[-1] - passes[0]:.1f}")
    print(f"RATIO open_median_s {statistics.median(opens) if opens else nan:.2f}")
    print(f"RATIO open_worst_s {max(opens) if opens else nan:.2f}")
    print(f"RATIO switch_median_s {statistics.median(switches) if switches else nan:.2f}")
    print(f"RATIO switch_worst_s {max(switches) if switches else nan:.2f}")


if __name__ == "__main__":
    main()
