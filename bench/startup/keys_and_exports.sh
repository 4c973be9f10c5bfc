#!/bin/sh
# Held keys and page images in the real program, by hand (never in CI); bench/startup/run.sh runs it
# at its end, and it runs on its own too. It builds the page and a test shell with the product page
# in the build folder, installs pdftoppm (poppler-utils) when missing, makes its documents in a
# temporary folder and measures under Xvfb, each launch with a fresh HOME, pinned to two cores
# (STARTUP_CPUS, "6,7" by default) like the reference measured in the same run. Ends with:
#   RATIO jpg_export_vs_pdftoppm <x>     PDF to JPG of 5 text pages at 150 DPI / pdftoppm -jpeg -r 150
#   RATIO held_key_stop_s <s>            Page Down held 2 s on 1,000 pages: release to the view's last move
#   RATIO home_after_held_keys_s <s>     then Home: the press to page 1 shown and drawn
# Usage: bench/startup/keys_and_exports.sh [build-folder] [rounds]   (default build/, 3 rounds)
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
rounds=${2:-3}
jobs=${ZARVO_JOBS:-2}

if ! command -v pdftoppm >/dev/null 2>&1; then
  apt-get install -y poppler-utils >/dev/null
fi

# The page, and the shell of the GUI tests with the product page (it runs the probe in the page).
(cd "$here/ui" && { [ -d node_modules ] || npm ci --no-audit --no-fund; } && npm run build --silent)
cmake -S "$here" -B "$build" -G Ninja -DZARVO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target zarvo-viewer-bench-shell zarvo-reader-helper >/dev/null
build=$(cd "$build" && pwd)
if [ ! -f "$build/src/app/pdfium/bin/libpdfium.so" ]; then
  mkdir -p "$build/src/app/pdfium/bin"
  cp -f "$here/third_party/pdfium/current/libpdfium.so" "$build/src/app/pdfium/bin/libpdfium.so"
fi

# The shell in a folder of its own with what the program finds beside itself: its web extension,
# the native reader's render helper and PDFium.
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-keys-exports-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$build/bench/viewer/zarvo-viewer-bench-shell" "$work/zarvo-pdf-bench"
ln -s "$build/bench/viewer/web-extension" "$work/web-extension"
ln -s "$build/src/app/zarvo-reader-helper" "$work/zarvo-reader-helper"
ln -s "$build/src/app/pdfium" "$work/pdfium"

TMPDIR=$work /usr/bin/python3 "$here/bench/startup/keys_and_exports.py" "$work/zarvo-pdf-bench" "$rounds"
