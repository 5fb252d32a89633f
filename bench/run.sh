#!/usr/bin/env bash
# Benchmarks of the station shell against the floor (bench/floor/minimal_webkit.cpp)
# and, when installed, `chromium --app`; see bench/bench.py for what is measured.
# Runs on a virtual display of its own, so it can run beside the e2e tests.
#
#   bash bench/run.sh [--runs 5] [--port 17841 | --port 0] [--programs floor,shell,chromium]
#                     [--alt sys.compositing=on]   (also a shell copy with that setting)
#   bash bench/run.sh --print [--prints 5]     printing (bench/print_bench.py)
#   bash bench/run.sh --recovery [--runs 5]    recovery (bench/recovery_bench.py)
#   bash bench/run.sh --shift [--minutes 60]   an hour's page beside the floor (bench/shift.py)
#
# The demo server's port 17841 is the one the shipped settings point at; when it
# is in use the run stops (--port 0 takes a free port and re-points the copies).
# Results: $BUILD_DIR/bench/results.md (and .json). BUILD_DIR defaults to build/.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}

for tool in Xvfb openbox dbus-daemon xprop cmake; do
  if ! command -v "$tool" >/dev/null; then
    bash "$ROOT/scripts/setup.sh"
    break
  fi
done

# chromium --app is the peer in the start, memory and scroll columns: Debian's
# chromium, installed here when missing (the project itself never needs it).
if ! command -v chromium >/dev/null && [[ -z ${BENCH_NO_CHROMIUM:-} ]]; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y chromium ||
    { $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y chromium; } ||
    echo "bench: chromium could not be installed; its column is left out" >&2
fi

if [[ -z ${BENCH_NO_BUILD:-} ]]; then
  if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja
  fi
  cmake --build "$BUILD" -j "${JOBS:-2}" --target minimal_webkit shell_echo station-shell \
    station-shell-config demo_tree
fi

# Printing: bash bench/run.sh --print [--prints 5] (see bench/print_bench.py). Chromium
# is compared with when installed; this run installs it, for the benchmark only.
if [[ ${1:-} == --print ]]; then
  shift
  bash "$ROOT/scripts/printer.sh" >/dev/null  # the scheduler must run; the bench adds its own queue
  if ! command -v chromium >/dev/null; then
    if [[ $(id -u) == 0 ]]; then apt_get=(apt-get); else apt_get=(sudo apt-get); fi
    DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y --no-install-recommends chromium ||
      echo "bench: chromium could not be installed; printing is compared with the floor only" >&2
  fi
  exec python3 "$ROOT/bench/print_bench.py" --build "$BUILD" "$@"
fi

# The soak run: bash bench/run.sh --soak [--children 1000] [--messages 1000000] (bench/soak.py).
if [[ ${1:-} == --soak ]]; then
  shift
  exec python3 "$ROOT/bench/soak.py" --build "$BUILD" "$@"
fi

# A shift beside the floor: bash bench/run.sh --shift [--minutes 60] (bench/shift.py).
if [[ ${1:-} == --shift ]]; then
  shift
  exec python3 "$ROOT/bench/shift.py" --build "$BUILD" "$@"
fi

# Recovery: bash bench/run.sh --recovery [--runs 5] (bench/recovery_bench.py).
if [[ ${1:-} == --recovery ]]; then
  shift
  exec python3 "$ROOT/bench/recovery_bench.py" --build "$BUILD" "$@"
fi

exec python3 "$ROOT/bench/bench.py" --build "$BUILD" "$@"
