#!/bin/sh
# Where a person first meets the program, by hand (never in CI): the program as `cmake --install`
# lays it out, started under Xvfb with a fresh HOME and a file, against Evince on the same file, in
# alternating rounds, every launch pinned to the same two cores (STARTUP_CPUS, default 6,7). A page
# counts as drawn when its red marker shows on the screen, for both programs alike. The documents
# are made here: 4 text pages, one page holding a 900 x 900 uncompressed RGB image (2.4 MB), and 12
# such pages (36 MB). Evince and poppler-utils are installed with apt-get when missing. Ends with:
#   RATIO cold_open_text_vs_evince <x>        start with the text file to its first page, / Evince
#   RATIO cold_open_images_vs_evince <x>      the same with the 36 MB image file
#   RATIO cold_open_image_page_vs_evince <x>  the same with the one-image page
#   RATIO handover_open_s <s>                 the text file handed to the running program, to its page
# then the lines of keys_and_exports.sh in this folder, when it is there.
# Usage: bench/startup/run.sh [build-folder] [rounds]   (build folder default build/, 5 rounds)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
jobs=${ZARVO_JOBS:-2}

missing=""
command -v evince >/dev/null 2>&1 || missing="$missing evince"
command -v pdftoppm >/dev/null 2>&1 || missing="$missing poppler-utils"
if [ -n "$missing" ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# The page and the program, built as the run command builds them, then installed into a scratch root.
(cd "$root/ui" && { [ -d node_modules ] || npm ci --no-audit --no-fund; } && npm run build --silent)
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_BUILD_TESTS=OFF -DZARVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-startup-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" >/dev/null
program="$work/root/opt/zarvo-pdf/zarvo-pdf"
mkdir "$work/docs"

/usr/bin/python3 "$here/startup_bench.py" "$program" "$work/docs" "$rounds"

[ -f "$here/keys_and_exports.sh" ] && bash "$here/keys_and_exports.sh" "$build"
exit 0
