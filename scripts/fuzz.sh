#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) in the checked build
# (scripts/checked-build.sh, <build>-asan) and runs each for a while on its seed
# corpus, JOBS targets (default 2) at a time.
#
#   bash scripts/fuzz.sh [seconds per target] [target...]
#
# Default: 25 s for each target in fuzz/CMakeLists.txt. Inputs that grow the
# coverage collect in <build>-asan/fuzz-runs/<target>/corpus and are used
# again by the next run; a crash, leak, sanitizer report or hang stops that
# target, leaves its input in <build>-asan/fuzz-runs/<target>/artifacts/ and
# makes the script fail. Extra libFuzzer flags: FUZZ_FLAGS="-jobs=2 -workers=2".
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${FUZZ_BUILD_DIR:-${BUILD_DIR:-$ROOT/build}-asan}
SECONDS_EACH=${1:-25}
shift || true

bash "$ROOT/scripts/checked-build.sh" "$BUILD"

targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(sed -n 's/^ *fuzz_target(\(fuzz_[a-z_]*\) .*/\1/p' "$ROOT/fuzz/CMakeLists.txt")
fi

# The dictionary of each target, where one helps.
declare -A DICTIONARY=(
  [fuzz_page_message]=page_message.dict
  [fuzz_settings]=settings.dict
  [fuzz_settings_layout]=settings.dict
  [fuzz_settings_writer]=settings.dict
  [fuzz_protected_text]=protected_text.dict
  [fuzz_new_window_address]=address.dict
  [fuzz_asset_path]=address.dict
  [fuzz_origin]=address.dict
)
# Deep nesting and long texts need room; the other readers take short texts.
declare -A MAX_LEN=([fuzz_page_message]=65536 [fuzz_settings_layout]=16384)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$ROOT/cmake/sanitizers/ubsan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/cmake/sanitizers/lsan.supp}

# One target's run; its result goes to <work>/result ("ok" or "FAILED").
fuzz_one() {
  local target=$1 program=$BUILD/fuzz/$1 seeds=$ROOT/fuzz/corpus/$1 work=$BUILD/fuzz-runs/$1
  mkdir -p "$work/corpus" "$work/artifacts"
  local flags=(-max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
               -artifact_prefix="$work/artifacts/" -max_len="${MAX_LEN[$target]:-4096}")
  if [[ -n ${DICTIONARY[$target]:-} ]]; then
    flags+=(-dict="$ROOT/fuzz/dict/${DICTIONARY[$target]}")
  fi
  # shellcheck disable=SC2086  # FUZZ_FLAGS is a list of flags
  if nice "$program" "${flags[@]}" ${FUZZ_FLAGS:-} "$work/corpus" "$seeds" >"$work/last-run.log" 2>&1; then
    echo ok >"$work/result"
  else
    echo FAILED >"$work/result"
  fi
}

lanes=${JOBS:-2}
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= lanes)); do
    wait -n || true
  done
  echo "fuzz: $target for $SECONDS_EACH s"
  rm -f "$BUILD/fuzz-runs/$target/result"
  fuzz_one "$target" &
done
wait

status=0
summary=()
for target in "${targets[@]}"; do
  work=$BUILD/fuzz-runs/$target
  log=$work/last-run.log
  result=$(cat "$work/result" 2>/dev/null || echo FAILED)
  if [[ $result != ok ]]; then
    status=1
    tail -n 60 "$log" 2>/dev/null || true
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -n 1)
  summary+=("$target: $result, ${runs:-?} runs (log: $log)")
done

printf 'fuzz: %s\n' "${summary[@]}"
exit $status
