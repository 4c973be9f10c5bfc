"""Prints the viewer benchmark's tables from the runs that chromium_bench.mjs and webkit_bench.py wrote:
per engine and document the median of the rounds, and ratios against yardsticks measured in the same
run (bare pdf.js in the same engine, the same engine with no document open). It judges nothing.
Usage: /usr/bin/python3 bench/viewer/summary.py RESULTS.json [RESULTS.json ...]"""

import json
import statistics
import sys


def median(runs, key):
    values = [r[key] for r in runs if r.get(key) is not None and "error" not in r]
    return statistics.median(values) if values else None


def ms(v):
    return "n/a" if v is None else f"{v:.0f}"


def mb(kb):
    return "n/a" if kb is None else f"{kb / 1024:.0f}"


def ratio(a, b):
    return "n/a" if a is None or not b else f"{a / b:.2f}"


def drawn(runs):
    """Pages with a canvas after the view settled, in the last good round."""
    good = [r for r in runs if "drawn" in r and "error" not in r]
    if not good:
        return "n/a"
    d = good[-1]["drawn"]
    pages = d["pages"]
    span = f"{len(pages)} (p. {pages[0]}-{pages[-1]})" if pages else "0"
    return f"{span}, {d['thumbs']} thumbs"


def table(title, header, rows):
    widths = [max(len(str(c)) for c in col) for col in zip(header, *rows)]
    print(title)
    for line in [header, *rows]:
        print("  " + "  ".join(str(c).rjust(w) if i else str(c).ljust(w) for i, (c, w) in enumerate(zip(line, widths))))
    print()


def errors(runs):
    for r in runs:
        if "error" in r:
            print(f"  ! {r['engine']} {r['file']} {r['kind']} round {r['round']}: {r['error']}")


def engine_tables(engine, runs):
    files = list(dict.fromkeys(r["file"] for r in runs))
    pick = lambda f, k: [r for r in runs if r["file"] == f and r["kind"] == k]  # noqa: E731
    rounds = max(r["round"] for r in runs)
    times, memory = [], []
    for f in files:
        viewer, ref, empty = pick(f, "viewer"), pick(f, "reference"), pick(f, "empty")
        bare = median(ref, "ms")
        if engine == "webkit":
            start, startup = median(viewer, "startToPageMs"), median(empty, "startToReadyMs")
            own = None if start is None or startup is None else start - startup
            times.append([f, ms(start), ms(startup), ms(own), ms(bare), ratio(own, bare), ms(median(ref, "readMs")),
                          ms(median(viewer, "gapMs")), ms(median(empty, "gapMs")), ms(median(ref, "gapMs")),
                          ms(median(viewer, "frameGapMs")), drawn(viewer)])
        else:
            opened = median(viewer, "ms")
            times.append([f, ms(opened), ms(bare), ratio(opened, bare), ms(median(ref, "readMs")),
                          ms(median(viewer, "gapMs")), ms(median(ref, "gapMs")), ms(median(viewer, "frameGapMs")), drawn(viewer)])
        pss, base = median(viewer, "peakPssKb"), median(empty, "peakPssKb")
        row = [f, mb(pss), mb(base), ratio(pss, base), mb(median(ref, "peakPssKb")),
               mb(median(viewer, "peakRssKb")), mb(median(empty, "peakRssKb")), mb(median(viewer, "hwmKb"))]
        if engine == "chromium":
            heap = median(viewer, "heapBytes")
            base_heap = median(empty, "heapBytes")
            row += [mb(heap and heap / 1024), mb(base_heap and base_heap / 1024)]
        memory.append(row)
    if engine == "webkit":
        table(f"WebKitGTK, the real program (zarvo-pdf-productshell under Xvfb), median of {rounds}",
              ["document", "start->p1 ms", "start-up ms", "document ms", "bare pdf.js ms", "x bare", "bare read ms",
               "max gap ms", "start-up gap", "bare gap", "frame gap ms", "pages drawn after 1.5 s"], times)
    else:
        table(f"Chromium, built page with the shell stub (playwright-core, /usr/bin/chromium), median of {rounds}",
              ["document", "open->p1 ms", "bare pdf.js ms", "x bare", "bare read ms", "max gap ms", "bare gap",
               "frame gap ms", "pages drawn after 1.5 s"], times)
    head = ["document", "peak PSS MB", "empty MB", "x empty", "bare pdf.js MB", "peak RSS MB", "empty RSS", "sum HWM MB"]
    if engine == "chromium":
        head += ["JS heap+buffers MB", "empty heap"]
    table(f"{'WebKitGTK' if engine == 'webkit' else 'Chromium'} memory (process tree, sampled every 50 ms)", head, memory)
    errors(runs)


# The figures the benchmark ends with, one "RATIO <name> <value>" line each: opening a document against
# bare pdf.js in the same engine, for the 1,000-page document and for the small everyday one.
RATIO_DOCUMENTS = [("open", "text-1000.pdf"), ("open_small", "small-200.pdf")]


def open_ratio(engine, runs, document):
    pick = [r for r in runs if r["engine"] == engine and r["file"] == document]
    viewer = [r for r in pick if r["kind"] == "viewer"]
    bare = median([r for r in pick if r["kind"] == "reference"], "ms")
    if engine == "webkit":
        start = median(viewer, "startToPageMs")
        startup = median([r for r in pick if r["kind"] == "empty"], "startToReadyMs")
        opened = None if start is None or startup is None else start - startup
    else:
        opened = median(viewer, "ms")
    return None if opened is None or not bare else opened / bare


def longest_gaps(runs):
    """The longest main-thread gap while opening each document: the median of the rounds and the worst round."""
    for engine in ("chromium", "webkit"):
        for f in dict.fromkeys(r["file"] for r in runs if r["engine"] == engine):
            viewer = [r for r in runs if r["engine"] == engine and r["file"] == f and r["kind"] == "viewer"]
            gaps = [r["gapMs"] for r in viewer if r.get("gapMs") is not None and "error" not in r]
            if gaps:
                print(f"longest main-thread gap while opening {f} in {engine}: median {median(viewer, 'gapMs'):.0f} ms, worst round {max(gaps):.0f} ms")
                worst = max((r for r in viewer if r.get("gapMs") is not None and "error" not in r), key=lambda r: r["gapMs"])
                if worst.get("gaps"):
                    spans = ", ".join(f"{length} ms at {start} ms" for start, length in worst["gaps"])
                    print(f"  gaps over 50 ms in that round (length at start, counted from the measure's start): {spans}")
    print()


def main():
    runs = []
    for name in sys.argv[1:]:
        with open(name, encoding="utf-8") as f:
            runs += json.load(f)
    print("Viewer benchmark: medians; ratios against yardsticks of the same run ('bare pdf.js': read + getDocument +")
    print("getPage(1) + render page 1 at the viewer's canvas size in the same engine; 'empty': the same engine with no")
    print("document open). Gaps are the longest intervals between main-thread heartbeats until page 1 was drawn.\n")
    for engine in ("chromium", "webkit"):
        chosen = [r for r in runs if r["engine"] == engine]
        if chosen:
            engine_tables(engine, chosen)
    longest_gaps(runs)
    for name, document in RATIO_DOCUMENTS:
        for engine in ("chromium", "webkit"):
            value = open_ratio(engine, runs, document)
            print(f"RATIO {name}_vs_pdfjs_{engine} {'n/a' if value is None else f'{value:.2f}'}")


if __name__ == "__main__":
    main()
