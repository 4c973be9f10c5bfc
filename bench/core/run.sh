#!/usr/bin/env bash
# Document transfers through the real program, run by hand (never in CI): a 100 MB PDF read with
# read_pdf_path and saved back with save_pdf_path by the page of zarvo-pdf-testshell under Xvfb,
# with the web process sandbox on, through the descriptor carriage and through the scheme
# carriage alone (the fetch requests without descriptors), against cp + sync in the same run.
# Usage: bench/core/run.sh [build-folder] [size-in-MB]; the folder defaults to the test build
# (build-tests/), where the test shell is built: the run build (build/) holds no test program.
# Ends with one line per figure:
#   RATIO round_trip_vs_cp_sync   descriptor carriage read + save time / (cp + sync)
#   RATIO ui_peak_above_base      the UI process's peak resident memory above its level before
#                                 the transfers, in file sizes
#   RATIO web_peak                the web process's peak above its level before the transfers,
#                                 in file sizes
#   RATIO scheme_round_trip_vs_cp_sync, scheme_ui_peak_above_base, scheme_web_peak: the same for
#                                 the scheme carriage
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build-tests}" 2>/dev/null && pwd || echo "${1:-$root/build-tests}")
size_mb=${2:-100}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target zarvo-pdf-testshell -- ${ZARVO_JOBS:+-j "$ZARVO_JOBS"} >/dev/null
exec /usr/bin/python3 "$here/transfer_bench.py" "$build/tests/zarvo-pdf-testshell" "$size_mb"
