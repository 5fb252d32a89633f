#!/usr/bin/env bash
# Builds the station shell and runs every test: the unit tests and the end-to-end
# suite (label e2e: the real program under Xvfb) in one ctest run; then the unit
# tests again in the checked build (<build>-asan, scripts/checked-build.sh:
# clang with AddressSanitizer, UndefinedBehaviorSanitizer, leak checks and
# libFuzzer), and a short run of every fuzz target from that same build
# (scripts/fuzz.sh; FUZZ_SECONDS per target, 0 skips them).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
started=$(date +%s)

bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/printer.sh"
if [[ ! -f $BUILD/CMakeCache.txt ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" -j "${JOBS:-2}"

status=0
ctest --test-dir "$BUILD" --output-on-failure -j "${JOBS:-2}" || status=$?

ASAN_BUILD=${ASAN_BUILD_DIR:-$BUILD-asan}
bash "$ROOT/scripts/checked-build.sh" "$ASAN_BUILD"
ctest --test-dir "$ASAN_BUILD" --output-on-failure -j "${JOBS:-2}" -LE e2e || status=$?

if [[ ${FUZZ_SECONDS:-25} != 0 ]]; then
  FUZZ_BUILD_DIR=$ASAN_BUILD bash "$ROOT/scripts/fuzz.sh" "${FUZZ_SECONDS:-25}" || status=$?
fi
echo "test: finished in $(($(date +%s) - started)) s (screenshots of the e2e tests: $BUILD/e2e-artifacts)"
exit $status
