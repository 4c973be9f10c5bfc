#!/bin/sh
# Opening large documents in the viewer, by hand (never in CI): makes a 1,000-page text PDF and a
# ~40 MB scanned PDF in a temporary folder, measures open to page 1, the longest main-thread gap and
# the memory in Chromium (built page, shell stub) and in the real program under Xvfb (WebKitGTK), and
# prints medians with ratios against bare pdf.js and an empty viewer measured in the same run.
# Needs the page and the programs built (bash scripts/build.sh). Usage:
#   bench/viewer/run_viewer_bench.sh [build-folder] [rounds]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-3}
[ -f "$here/ui/dist/index.html" ] || { echo "the built page is missing: run scripts/build.sh" >&2; exit 2; }
[ -x "$build/tests/zarvo-pdf-productshell" ] || { echo "$build/tests/zarvo-pdf-productshell is missing: run scripts/build.sh" >&2; exit 2; }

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
