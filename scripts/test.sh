#!/usr/bin/env bash
# Builds the station shell and runs every test: the unit tests and the end-to-end
# suite (label e2e: the real program under Xvfb) in one ctest run; then the unit
# tests again in a build with AddressSanitizer, UndefinedBehaviorSanitizer and
# leak checks (<build>-asan), and a short run of every fuzz target
# (<build>-fuzz, scripts/fuzz.sh; FUZZ_SECONDS per target, 0 skips them).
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
if [[ ! -f $ASAN_BUILD/CMakeCache.txt ]]; then
  cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DSHELL_SANITIZE=ON
fi
cmake --build "$ASAN_BUILD" -j "${JOBS:-2}"
ctest --test-dir "$ASAN_BUILD" --output-on-failure -j "${JOBS:-2}" -LE e2e || status=$?

if [[ ${FUZZ_SECONDS:-25} != 0 ]]; then
  BUILD_DIR=$BUILD bash "$ROOT/scripts/fuzz.sh" "${FUZZ_SECONDS:-25}" || status=$?
fi
echo "test: finished in $(($(date +%s) - started)) s (screenshots of the e2e tests: $BUILD/e2e-artifacts)"
exit $status
