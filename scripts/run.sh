#!/usr/bin/env bash
# Sets up, builds and starts Zarvo PDF; arguments are PDF files to open.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
"$here/build.sh"
exec "$here/../build/src/app/zarvo-pdf" "$@"
