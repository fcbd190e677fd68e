#!/usr/bin/env bash
# halvex.exe under Wine on a virtual X screen against the simulated controller
# behind COM7, driven from the keyboard as a user without a mouse would: COM7
# picked in the port list, START, READ, the motor type changed, WRITE; judged
# by the log file in the user's %LOCALAPPDATA%, and the write by what the
# simulated controller then holds. Closing the window must end the
# process. With --screenshots DIR it also keeps pictures of the connected
# window at 1920x1080 and 1366x768.
# Usage: scripts/windows-window-e2e.sh [--screenshots DIR] (from
# scripts/mingw-test.sh, with the prefix set up and HALVEX_SIM set).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-wine.sh

shots=""
if [ "${1:-}" = "--screenshots" ]; then shots="$(mkdir -p "$2" && cd "$2" && pwd)"; fi
exe="${HALVEX_EXE:-$WINDOWS_BUILD/halvex.exe}"
[ -f "$exe" ] || wine_fail "no $exe"
scratch="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  stop_sim
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT

log_file="$(wine_local_appdata)/halvex/logs/halvex.log"

# Log lines written since the window started.
new_log() { tail -c +"$((log_start + 1))" "$log_file" 2>/dev/null || true; }
# Waits until the log holds the text at least count times since the start.
expect_log() {
  local text="$1" count="${2:-1}" seconds="${3:-60}"
  wait_for "[ \"\$(new_log | grep -cF -- \"$text\")\" -ge $count ]" "$seconds" || {
    echo "--- log since the start:" >&2
    new_log >&2
    wine_fail "the log file did not say \"$text\" $count time(s)"
  }
}

# The window of the running program, once it is on the screen.
window_id=""
find_window() {
  window_id="$(xdotool search --onlyvisible --name '^Halvex v' 2>/dev/null | head -n1 || true)"
  [ -n "$window_id" ]
}

key() {
  xdotool key --window "$window_id" --clearmodifiers "$@"
  sleep 0.4
}

start_window() {
  log_start="$(stat -c %s "$log_file" 2>/dev/null || echo 0)"
  "$wine_bin" "$exe" >"$scratch/halvex.out" 2>&1 &
  app_pid=$!
  wait_for find_window 90 || wine_fail "halvex.exe showed no window"
  xdotool windowfocus --sync "$window_id" 2>/dev/null || true
  # Let the window finish its first layout and settle its focus.
  sleep 3
}

# Picks COM7 (the last port listed; Wine's own COM1 comes first), then Tab to
# START. The port picker has the first keyboard focus.
connect_com7() {
  key End
  key Tab
  key space
  expect_log "CAN interface opened"
  # Connecting reads the configuration once.
  expect_log "Configuration read successfully"
}

close_window_and_wait() {
  key alt+F4
  expect_log "Quit" 1 30
  local status=0
  if ! wait_for "! kill -0 $app_pid 2>/dev/null" 30; then
    wine_backtrace halvex.exe >&2
    wine_fail "halvex.exe did not end within 30 s of its window closing"
  fi
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || wine_fail "halvex.exe ended with status $status after its window closed"
}

screenshot() {
  [ -n "$shots" ] || return 0
  import -window root "$shots/$1.png"
  echo "windows-window-e2e: screenshot $shots/$1.png"
}

# The keyboard round at the common desktop size.
start_xvfb 1920x1080
start_sim_on_com7 "$scratch/sim.out" --ack crz
start_window
connect_com7
key Tab                      # READ
key space
expect_log "Configuration read successfully" 2
screenshot halvex-wine-1920x1080
key Tab                      # WRITE
key Tab                      # the first setting's picker: the motor type, BLDC (its last item)
key Up                       # DC: a setting the picker can change
key shift+Tab                # back to WRITE
key space
expect_log "Configuration written and verified successfully"
key shift+Tab                # READ
key shift+Tab                # START/STOP
key space
expect_log "CAN interface closed"
close_window_and_wait
# What the controller stored, read by halvexctl.exe through the same port.
"$wine_bin" "$WINDOWS_BUILD/halvexctl.exe" read --port COM7 >"$scratch/stored.yaml" 2>"$scratch/stored.err" ||
  wine_fail "halvexctl.exe could not read back the window's write: $(tail -n 5 "$scratch/stored.err")"
grep -q '^control_motor_type: DC\b' "$scratch/stored.yaml" ||
  wine_fail "the controller did not store the motor type the window wrote: $(grep motor_type "$scratch/stored.yaml")"
stop_sim
stop_xvfb
echo "windows-window-e2e: COM7, START, READ, the motor type changed, WRITE (stored), STOP from the keyboard; closing ended the program"

# A small laptop screen: connected and read, then closed while connected.
start_xvfb 1366x768
start_sim_on_com7 "$scratch/sim-small.out" --ack crz
start_window
connect_com7
key Tab
key space
expect_log "Configuration read successfully" 2
screenshot halvex-wine-1366x768
close_window_and_wait
echo "windows-window-e2e: at 1366x768 connected and read; closing while connected ended the program"
