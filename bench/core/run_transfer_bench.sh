#!/bin/sh
# Builds and runs the transfer benchmark under a virtual display. Usage:
#   bench/core/run_transfer_bench.sh [build-folder] [--size-mb N] [--only bare|commands]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-bench}
[ $# -gt 0 ] && shift
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_BENCH=ON -DZARVO_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" bench_core_transfer
# WebKitGTK as root under Xvfb: no sandbox, no GPU compositing.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/core/bench_core_transfer" "$@"
