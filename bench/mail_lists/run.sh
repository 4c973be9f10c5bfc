#!/usr/bin/env bash
# Stored mail lists in the real program, run by hand (never in CI): the product page in the GUI
# tests' shell under Xvfb, with the web process sandbox on, reads a 30 MB recent-recipients file, a
# 30 MB contacts file and a sent history of 100,000 messages while another command is called again
# and again, and opens History on that history; the references (the command alone, History with 15
# messages) are measured in the same run. Usage: bench/mail_lists/run.sh [build-folder] [rounds];
# the folder defaults to the test build (build-tests/), where the shell is built: the run build
# (build/) holds no test program. Ends with one line per figure:
#   RATIO answer_during_30mb_list_ms <ms>        the worst answer of a quick command called every
#                                                10 ms while a 30 MB list file is read and its answer
#                                                handed to the page (recipients and contacts, every
#                                                round)
#   RATIO answer_during_30mb_list_vs_idle <x>    the same / the command's answer alone
#   RATIO answer_during_100k_history_ms <ms>     the same while the 100,000-message history is read
#                                                and handed over
#   RATIO ui_thread_pause_during_lists_ms <ms>   the UI thread's longest pause while any of those lists
#                                                is read and handed over
#   RATIO page_pause_during_lists_ms <ms>        the same for the page's own thread (a 10 ms wait
#                                                that ended late)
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
