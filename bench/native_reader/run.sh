#!/bin/sh
# Native reader benchmark (run by hand): crops of a text-heavy and an image-heavy page at 150 and
# 300 dpi through render_native_reader, with PDFium and with the fallback renderer, against
# pdftoppm in the same run. Usage: bench/native_reader/run.sh [build-folder] (default build/).
# Ends with the lines "RATIO pdfium_vs_pdftoppm V" and "RATIO fallback_vs_pdftoppm V".
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_BUILD_BENCH=ON >/dev/null
ninja -C "$build" ${ZARVO_JOBS:+-j "$ZARVO_JOBS"} bench_native_reader zarvo-reader-helper >/dev/null
shared=${ZARVO_SHARED_DIR:-$here/../shared}
corpus="$shared/corpus/pdfjs"
[ -d "$corpus" ] || { echo "the shared corpus is missing: $corpus" >&2; exit 1; }
command -v pdftoppm >/dev/null || { echo "pdftoppm is missing (Debian package poppler-utils)" >&2; exit 1; }
exec "$build/bench/native_reader/bench_native_reader" "$corpus" \
  "$here/third_party/pdfium/current/libpdfium.so" "$build/src/app/zarvo-reader-helper" "${REPETITIONS:-7}"
