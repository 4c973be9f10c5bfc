#!/bin/sh
# Compression and merge against Ghostscript and qpdf, by hand (never in CI). Makes image-heavy
# inputs at run time (scans of corpus pages rendered at 300 dpi, and the corpus's largest files),
# compresses them at "recommended" with the page's own code in Chromium and, in the same run, with
# Ghostscript (-dPDFSETTINGS=/ebook) and qpdf (--recompress-flate --object-streams=generate);
# compares page 1 of every output with the original at 100 dpi (PSNR) and times a merge of two
# 500-page documents against qpdf. Ends with the RATIO lines (ours over the reference, medians).
# Usage: bench/compression/run.sh [build-folder]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/node-env.sh"
use_project_node "$here"
build=$(mkdir -p "${1:-$here/build}" && cd "${1:-$here/build}" && pwd)
corpus=${ZARVO_SHARED_DIR:-$here/../shared}/corpus/pdfjs
[ -d "$corpus" ] || { echo "the shared corpus is missing: $corpus" >&2; exit 2; }
for tool in gs qpdf pdftoppm chromium; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 2; }
done

# The benchmark's page: the page's compression and merge code built on its own.
harness="$build/bench-compression"
ZARVO_BENCH_OUT="$harness" "$here/ui/node_modules/.bin/vite" build --config "$here/bench/compression/vite.config.mjs" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-compression-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
node "$here/bench/compression/fixtures.mjs" "$work" "$corpus"
node "$here/bench/compression/run.mjs" "$work" "$harness"
