#!/bin/sh
# Memory over a working day, by hand (never in CI): drives the real program (the product page in
# the GUI tests' shell) under Xvfb through rounds of opening a set of documents one after another
# (each handed over by a second start), going through every tab (Ctrl+Tab) and closing them all
# (Ctrl+W), then scrolls a 1,000-page document from top to bottom and back. It samples the memory
# of the web process and the UI process from /proc; the reference is the web process's settled
# level at start, measured in the same run. The documents are the shared corpus's (up to
# SOAK_DOCS, default 60) or, without it, documents the script makes. Ends with:
#   RATIO web_growth_per_round_mb <MB>   settled level after closing: growth per round after the first
#   RATIO web_closed_over_start_mb <MB>  settled level after the last round's closing minus the start level
#   RATIO web_scroll_growth_mb <MB>      settled level after five scroll passes minus before them
#   RATIO web_scroll_growth_after_first_pass_mb <MB>  settled level after the fifth pass minus after the first
#   RATIO open_median_s <s>, open_worst_s, switch_median_s, switch_worst_s
# Usage: bench/soak/run.sh [build-folder] [rounds]   (build folder default build/, 4 rounds; 0 rounds
# goes straight to the long document)
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/node-env.sh"
use_project_node "$here"
build=${1:-$here/build}
rounds=${2:-4}
jobs=${ZARVO_JOBS:-2}

(cd "$here/ui" && { [ -d node_modules ] || npm ci --no-audit --no-fund; } && npm run build --silent)
cmake -S "$here" -B "$build" -G Ninja -DZARVO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target zarvo-viewer-bench-shell >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-soak-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
shared=${ZARVO_SHARED_DIR:-$here/../shared}
# WebKitGTK as root under Xvfb, its web process sandboxed as in the program.
WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
  xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/python3 "$here/bench/soak/soak_bench.py" \
  "$build/bench/viewer/zarvo-viewer-bench-shell" "$work" "$shared/corpus/pdfjs" "$rounds"
