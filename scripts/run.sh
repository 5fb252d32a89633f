#!/usr/bin/env bash
# Builds the station shell and starts it on the demo fee-station application
# (demo/server.py on 127.0.0.1:17841).
#
# With a display the shell runs until you close it. Without one (a server, CI) it
# runs on a virtual display: once the demo page has loaded it saves a screenshot
# to build/screenshots/main-window.png, prints its path and stops.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
PORT=17841
PROGRAM=$BUILD/station-shell/station-shell
SERVER_LOG=$BUILD/demo-server.log
SCREENSHOT=$BUILD/screenshots/main-window.png
source "$ROOT/scripts/lib/display.sh"

bash "$ROOT/scripts/setup.sh"
if [[ ! -f $BUILD/CMakeCache.txt ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" -j "${JOBS:-2}"
[[ -x $PROGRAM ]] || { echo "run: $PROGRAM was not built" >&2; exit 1; }

server_pid=""
shell_pid=""
cleanup() {
  if [[ -n $shell_pid ]] && kill -0 "$shell_pid" 2>/dev/null; then
    kill "$shell_pid" 2>/dev/null || true
    wait "$shell_pid" 2>/dev/null || true
  fi
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  stop_virtual_display
}
trap cleanup EXIT

# The demo's Print buttons print to the default printer; without one they report the failure.
bash "$ROOT/scripts/printer.sh" || echo "run: no PDF printer, printing will report a failure"

if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  echo "run: port $PORT is in use; is the demo already running?" >&2
  exit 1
fi
: >"$SERVER_LOG"
python3 "$ROOT/demo/server.py" --port "$PORT" --log "$SERVER_LOG" --quiet &
server_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  sleep 0.1
done

if display_usable; then
  echo "run: starting the shell on $DISPLAY (close its window to stop)"
  "$PROGRAM"
  exit $?
fi

start_virtual_display 1280x800
echo "run: no display; running the shell on the virtual display $DISPLAY"
"$PROGRAM" >"$BUILD/shell-output.txt" 2>&1 &
shell_pid=$!

# The page request carries the shell's own user agent.
page_loaded() {
  grep -F '"ua": "Tembrix Duranol"' "$SERVER_LOG" | grep -qF '"path": "/tolls/"'
}
for _ in $(seq 600); do
  page_loaded && break
  kill -0 "$shell_pid" 2>/dev/null || break
  sleep 0.1
done
if ! page_loaded; then
  echo "run: the shell did not load the demo page (see $BUILD/shell-output.txt)" >&2
  exit 1
fi
sleep 2.5  # the splash panel hides 1 s after the page has loaded

mkdir -p "$(dirname "$SCREENSHOT")"
import -window root "$SCREENSHOT"
echo "run: screenshot of the main window: $SCREENSHOT"

# Close the window as a user would; the shell lets the page see it and exits.
window=$(xdotool search --onlyvisible --pid "$shell_pid" 2>/dev/null | head -1 || true)
if [[ -n $window ]]; then
  xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
fi
for _ in $(seq 50); do
  kill -0 "$shell_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$shell_pid" 2>/dev/null; then
  echo "run: the shell did not close by itself; stopping it" >&2
else
  wait "$shell_pid" || echo "run: the shell exited with status $?" >&2
  shell_pid=""
fi
exit 0
