# Sourced by the scripts: a virtual display for running the shell without a screen.
#
#   start_virtual_display [WIDTHxHEIGHT]   Xvfb on a free display number (Xvfb picks
#                                          it itself) with openbox; exports DISPLAY
#   stop_virtual_display                   stops both

VIRTUAL_DISPLAY_PIDS=()

start_virtual_display() {
  local size=${1:-1280x800} number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$number_file" \
    >/dev/null 2>&1 &
  VIRTUAL_DISPLAY_PIDS+=($!)
  for _ in $(seq 100); do
    [[ -s $number_file ]] && break
    sleep 0.1
  done
  if [[ ! -s $number_file ]]; then
    echo "display: Xvfb did not start" >&2
    rm -f "$number_file"
    return 1
  fi
  DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
  export DISPLAY
  rm -f "$number_file"

  openbox --sm-disable >/dev/null 2>&1 &
  VIRTUAL_DISPLAY_PIDS+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "display: openbox did not start on $DISPLAY" >&2
  return 1
}

stop_virtual_display() {
  local i
  for ((i = ${#VIRTUAL_DISPLAY_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${VIRTUAL_DISPLAY_PIDS[i]}" 2>/dev/null || true
    wait "${VIRTUAL_DISPLAY_PIDS[i]}" 2>/dev/null || true
  done
  VIRTUAL_DISPLAY_PIDS=()
}

display_usable() {
  [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1
}
