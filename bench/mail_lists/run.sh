#!/usr/bin/env bash
# Stored mail lists in the real program, run by hand (never in CI): the product page in the GUI
# tests' shell under Xvfb, with the web process sandbox on, reads a 30 MB recent-recipients file, a
# 30 MB contacts file and a sent history of 100,000 messages while another command is called, and
# opens History on that history; the references (the command alone, History with 15 messages) are
# measured in the same run. Usage: bench/mail_lists/run.sh [build-folder] [rounds]; the folder
# defaults to the test build (build-tests/), where the shell is built: the run build (build/) holds
# no test program. Ends with one line per figure:
#   RATIO answer_during_30mb_list_ms <ms>        a quick command's answer while a 30 MB list file is
#                                                read (the slower of recipients and contacts)
#   RATIO answer_during_30mb_list_vs_idle <x>    the same / the command's answer alone
#   RATIO answer_during_100k_history_ms <ms>     a quick command's answer while the history is read
#   RATIO history_100k_shown_s <s>               History pressed to its table shown, 100,000 messages
#   RATIO history_100k_shown_vs_15 <x>           the same / with 15 messages
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build-tests}" 2>/dev/null && pwd || echo "${1:-$root/build-tests}")
rounds=${2:-3}
. "$root/scripts/node-env.sh"
use_project_node "$root"
(cd "$root/ui" && { [ -d node_modules ] || npm ci --no-audit --no-fund; } && npm run build --silent) >/dev/null 2>&1 ||
  { echo "the page did not build: run npm run build in ui/ to see why" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target zarvo-pdf-productshell -- ${ZARVO_JOBS:+-j "$ZARVO_JOBS"} >/dev/null
exec /usr/bin/python3 "$here/lists_bench.py" "$build/tests/zarvo-pdf-productshell" "$rounds"
