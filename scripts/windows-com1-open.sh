#!/usr/bin/env bash
# An adapter whose open never returns, as Windows programs meet it in a
# Bluetooth serial port: Wine's COM1 is /dev/ttyS0, whose open does not return
# on a UART without hardware. halvexctl.exe must give up within the open
# bound with its open-failure status (3); the window's START must log the
# wait and stay usable, and closing the window must still end the program.
# Usage: scripts/windows-com1-open.sh (from scripts/mingw-test.sh, with the
# prefix set up).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-wine.sh

[ -e "$WINEPREFIX/dosdevices/com1" ] || { echo "windows-com1-open: the prefix has no COM1; skipped"; exit 0; }
given_up="Cannot open CAN interface: The SLCAN bus on 'COM1' did not open within 5 s: it was still opening the serial port."
scratch="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT

started=$SECONDS
status=0
timeout 60 "$wine_bin" "$WINDOWS_BUILD/halvexctl.exe" read --port COM1 >"$scratch/ctl.out" 2>"$scratch/ctl.err" || status=$?
took=$((SECONDS - started))
grep -qF -- "$given_up" "$scratch/ctl.err" || { cat "$scratch/ctl.err" >&2; wine_fail "halvexctl.exe did not give up on COM1"; }
[ "$status" -eq 3 ] || wine_fail "halvexctl.exe ended with status $status on COM1, not 3"
[ "$took" -lt 30 ] || wine_fail "halvexctl.exe took $took s to give up on COM1"
echo "windows-com1-open: halvexctl.exe gave up on COM1 with status 3 after $took s"

log_file="$(wine_local_appdata)/halvex/logs/halvex.log"
log_start="$(stat -c %s "$log_file" 2>/dev/null || echo 0)"
new_log() { tail -c +"$((log_start + 1))" "$log_file" 2>/dev/null || true; }
start_xvfb 1920x1080
"$wine_bin" "$WINDOWS_BUILD/halvex.exe" >"$scratch/halvex.out" 2>&1 &
app_pid=$!
window_id=""
find_window() {
  window_id="$(xdotool search --onlyvisible --name '^Halvex v' 2>/dev/null | head -n1 || true)"
  [ -n "$window_id" ]
}
wait_for find_window 90 || wine_fail "halvex.exe showed no window"
xdotool windowfocus --sync "$window_id" 2>/dev/null || true
sleep 3
key() {
  xdotool key --window "$window_id" --clearmodifiers "$@"
  sleep 0.4
}
said() { [ "$(new_log | grep -cF -- "$given_up" || true)" -ge "$1" ]; }
# COM1 is the first port listed; Tab goes on to START.
key Home
key Tab
key space
wait_for "said 1" 30 || { new_log >&2; wine_fail "the window did not give up on COM1"; }
# START again: the window still answers, and gives up once more.
key space
wait_for "said 2" 30 || { new_log >&2; wine_fail "the window did not give up on COM1 a second time"; }
key alt+F4
if ! wait_for "! kill -0 $app_pid 2>/dev/null" 30; then
  wine_backtrace halvex.exe >&2
  wine_fail "halvex.exe did not end within 30 s of its window closing"
fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || wine_fail "halvex.exe ended with status $status after its window closed"
count="$(new_log | grep -cF -- "$given_up" || true)"
[ "$count" -eq 2 ] || { new_log >&2; wine_fail "the window said it gave up on COM1 $count times, not twice"; }
new_log | grep -qF "Quit" || wine_fail "the window did not log Quit"
echo "windows-com1-open: the window gave up on COM1 twice and ended when closed"
