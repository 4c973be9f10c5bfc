#!/bin/sh
# How long a cancelled Office conversion takes to answer, against cancelling a plain process tree
# (a shell with a sleeping grandchild) measured in the same run; by hand, never in CI. Builds the
# benchmark into the build folder (default build/) and runs it with LibreOffice from the system.
# The last line is "RATIO cancel_office_vs_process_tree <mean ratio>".
#   bench/conversion/run.sh [build-folder] [rounds]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
rounds=${2:-3}
cmake -S "$here" -B "$build" -G Ninja -DZARVO_BUILD_BENCH=ON >/dev/null
ninja -C "$build" ${ZARVO_JOBS:+-j "$ZARVO_JOBS"} conversion_cancel_bench >/dev/null
exec "$build/bench/conversion/conversion_cancel_bench" "$rounds"
