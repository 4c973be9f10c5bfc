#!/usr/bin/env bash
# Sets up, builds and runs every test (native, GUI under Xvfb, page logic and browser tests).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
"$here/build.sh"
cd "$here/../build"
ctest --output-on-failure -j "${ZARVO_JOBS:-$(nproc)}" --timeout 900
