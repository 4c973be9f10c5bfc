#!/bin/sh
# Applying patches with zarvo-patch against copying the same files with cp and sync, run by hand
# (never in CI). Builds the benchmark into the build folder (default build/) and runs it: 200
# files of 300 MB in all, as four chained patches, each round measuring its own cp + sync.
# The last line is "RATIO patch_vs_cp_sync <median of the rounds>" (target: at most 2).
#   bench/patch/run.sh [build-folder] [rounds]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
rounds=${2:-3}
cmake -S "$here" -B "$build" -G Ninja -DZARVO_BUILD_BENCH=ON >/dev/null
ninja -C "$build" ${ZARVO_JOBS:+-j "$ZARVO_JOBS"} bench_patch_apply >/dev/null
exec "$build/bench/patch/bench_patch_apply" "$rounds"
