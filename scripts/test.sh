#!/usr/bin/env bash
# Sets up, builds the test build (build-tests/) and runs every test (native, GUI under Xvfb, page
# logic and browser tests). The run build in build/ is neither used nor changed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
"$here/build.sh" --tests
cd "$here/../build-tests"
ctest --output-on-failure -j "${ZARVO_JOBS:-$(nproc)}" --timeout 900
