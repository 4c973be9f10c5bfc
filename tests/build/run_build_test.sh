#!/bin/sh
# The run command's build holds no test program. The build is configured exactly as the run
# command (scripts/run.sh -> scripts/build.sh without arguments) configures build/, in a scratch
# folder, and its build graph must hold the two shipped programs and nothing built from the tests,
# the test patcher or the benchmarks: a copy of the run command's build folder cannot carry the
# test patcher, which takes its verification key from any plan file it is given.
#   run_build_test.sh <source folder>
set -eu
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-run-build-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

ZARVO_CONFIGURE_ONLY="$work/build" bash "$root/scripts/build.sh"
grep -qx 'ZARVO_BUILD_TESTS:BOOL=OFF' "$work/build/CMakeCache.txt" || fail "the run build is configured with tests"
ninja -C "$work/build" -t targets all >"$work/targets"

for shipped in src/app/zarvo-pdf patch/zarvo-patch; do
  grep -q "^$shipped: " "$work/targets" || fail "the run build does not build $shipped"
done
# What is built: every output except phony names and CMake's own cache and install utilities.
grep -v -e ': phony$' -e '_cache\.util: ' -e '/CMakeFiles/install[a-z/]*\.util: ' "$work/targets" >"$work/built"
if grep -E '(zarvo-patch-test|_faults|testing/|tests/|testshell|productshell|gtest|bench)' "$work/built" >"$work/found"; then
  sed 's/^/  /' "$work/found" | head -20 >&2
  fail "the run build builds test or benchmark programs (above)"
fi
echo "the run build has $(grep -c ': ' "$work/built") outputs, none of them a test or benchmark program"
