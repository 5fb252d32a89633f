#!/usr/bin/env bash
# Builds the station shell and runs every test: the unit tests and the end-to-end
# suite (label e2e: the real program under Xvfb) in one ctest run.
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
echo "test: finished in $(($(date +%s) - started)) s (screenshots of the e2e tests: $BUILD/e2e-artifacts)"
exit $status
