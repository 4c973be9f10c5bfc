#!/usr/bin/env bash
# Sets up, builds (the run build in build/, without any test program) and starts Zarvo PDF;
# arguments are PDF files to open.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
"$here/build.sh"
exec "$here/../build/src/app/zarvo-pdf" "$@"
