#!/usr/bin/env bash
# Configures (when needed) and builds the checked build: clang with
# AddressSanitizer, UndefinedBehaviorSanitizer, leak checks and libFuzzer's
# coverage, headless backend only. One build serves the unit tests (CTest,
# label unit, the fuzz targets' kept inputs among them) and scripts/fuzz.sh.
#
#   bash scripts/checked-build.sh <build folder>
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CHECKED=${1:?usage: checked-build.sh <build folder>}

# A folder made by an older set-up (gcc, sanitizers without libFuzzer) cannot
# change its compiler: it is made again.
if [[ -f $CHECKED/CMakeCache.txt ]] && ! grep -q '^SHELL_FUZZ:BOOL=ON$' "$CHECKED/CMakeCache.txt"; then
  echo "checked build: $CHECKED is not a fuzz build, making it again"
  rm -rf "$CHECKED"
fi
if [[ ! -f $CHECKED/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$CHECKED" -G Ninja -DSHELL_FUZZ=ON
fi
cmake --build "$CHECKED" -j "${JOBS:-2}"
