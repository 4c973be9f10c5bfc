#!/usr/bin/env bash
# Builds the page and the programs, and places PDFium beside the program.
#   scripts/build.sh           the run build in build/: the shipped programs only. No test program
#                              (in particular no test patcher) and no benchmark is built there, so a
#                              copy of that folder holds nothing that must not ship.
#   scripts/build.sh --tests   the test build in build-tests/: the same programs, every test program,
#                              the test patcher and the test shells (what scripts/test.sh runs).
# The page is built and tested with the project's Node.js (scripts/node-env.sh), never the system's.
# ZARVO_JOBS limits the parallel compile jobs. ZARVO_CONFIGURE_ONLY=<folder> only configures the
# chosen build in that folder (tests use it to inspect what the run build would hold).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
case "${1:-}" in
  "") tests=OFF folder=build ;;
  --tests) tests=ON folder=build-tests ;;
  *) echo "usage: scripts/build.sh [--tests]" >&2; exit 2 ;;
esac
configure() {
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_BUILD_TESTS=$tests -DZARVO_BUILD_BENCH=OFF \
    -DZARVO_NODE_BIN="$root/third_party/node/current/bin" >/dev/null
}
if [ -n "${ZARVO_CONFIGURE_ONLY:-}" ]; then
  configure "$ZARVO_CONFIGURE_ONLY"
  exit 0
fi
. scripts/node-env.sh
use_project_node "$root"
(cd ui && npm run build --silent)
configure "$folder"
ninja -C "$folder" ${ZARVO_JOBS:+-j "$ZARVO_JOBS"}
mkdir -p "$folder/src/app/pdfium/bin"
cp -f "$root/third_party/pdfium/current/libpdfium.so" "$folder/src/app/pdfium/bin/libpdfium.so"
