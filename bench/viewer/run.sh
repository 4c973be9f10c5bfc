#!/bin/sh
# Opening documents in the viewer, by hand (never in CI): makes a 1,000-page text PDF, a ~40 MB
# scanned PDF and a small everyday file (200 pages of text with a few pictures, ~2.5 MB, object
# streams, whose page tree the viewer reads once page 1 is drawn) in a temporary folder, measures
# open to page 1, the longest main-thread gap and the memory in Chromium (built page, shell stub) and
# in the real program under Xvfb (WebKitGTK), and prints medians with ratios against bare pdf.js and
# an empty viewer measured in the same run. It builds the page and the program it drives first.
# Ends with one line per figure:
#   RATIO open_vs_pdfjs_chromium <x>         the 1,000-page document: open to page 1 / bare pdf.js, Chromium
#   RATIO open_vs_pdfjs_webkit <x>           the same in the real program (WebKitGTK)
#   RATIO open_small_vs_pdfjs_chromium <x>   the small file: open to page 1 / bare pdf.js, Chromium
#   RATIO open_small_vs_pdfjs_webkit <x>     the same in the real program (WebKitGTK)
# Usage: bench/viewer/run.sh [build-folder] [rounds]   (build folder default build/, 3 rounds)
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/node-env.sh"
use_project_node "$here"
build=${1:-$here/build}
rounds=${2:-3}
jobs=${ZARVO_JOBS:-2}

# The page, and the real program with the product page and the benchmark's probe.
(cd "$here/ui" && { [ -d node_modules ] || npm ci --no-audit --no-fund; } && npm run build --silent)
cmake -S "$here" -B "$build" -G Ninja -DZARVO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target zarvo-viewer-bench-shell >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-viewer-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
node "$here/bench/viewer/fixtures.mjs" "$work"
node "$here/bench/viewer/reference_bundle.mjs" "$work/reference.js"

node "$here/bench/viewer/chromium_bench.mjs" "$work" "$work/chromium.json" "$rounds"
# WebKitGTK as root under Xvfb, its web process sandboxed as in the program: no GPU compositing,
# software GL, X11.
WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
  xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/python3 "$here/bench/viewer/webkit_bench.py" "$build" "$work" "$work/webkit.json" "$rounds"

/usr/bin/python3 "$here/bench/viewer/summary.py" "$work/chromium.json" "$work/webkit.json"
