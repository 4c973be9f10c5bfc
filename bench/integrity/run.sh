#!/bin/sh
# Tool-file check against `sha256sum` run four at a time on the same 5,000 files of 1 GiB, both
# from the page cache, measured in the same run. Usage: bench/integrity/run.sh [build-folder]
# The generated files are kept in <build-folder>/bench-data/integrity for later runs.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_BUILD_BENCH=ON >/dev/null
ninja -C "$build" ${ZARVO_JOBS:+-j "$ZARVO_JOBS"} bench_integrity_check >/dev/null
exec "$build/src/integrity/bench/bench_integrity_check" "$build/bench-data/integrity"
