#!/usr/bin/env bash
# Builds the page and both programs into build/. Places PDFium beside the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
(cd ui && npm run build --silent)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build ${ZARVO_JOBS:+-j "$ZARVO_JOBS"}
mkdir -p build/src/app/pdfium/bin
cp -f "$root/third_party/pdfium/current/libpdfium.so" build/src/app/pdfium/bin/libpdfium.so
