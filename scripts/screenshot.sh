#!/usr/bin/env bash
# Runs the real window on a virtual X screen and saves what the screen shows
# as screenshots/halvex.png (not committed). Usage:
#   scripts/screenshot.sh [path/to/halvex] [WIDTHxHEIGHT]
# Given halvex-demo (build/default/tools/demo/halvex-demo) it also connects to
# the simulated controller and saves connected-start.png, connected-drag.png
# and connected-write.png.
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/default/src/app/halvex}"
screen_size="${2:-1920x1080}"
out_dir=screenshots
mkdir -p "$out_dir"

# Xvfb picks a free display number (from 99 up when possible) and reports it.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$display_file")"

"$program" >"$out_dir/halvex-console.log" 2>&1 &
app_pid=$!
for _ in $(seq 200); do
  xwininfo -name "Halvex v1.2" 2>/dev/null | grep -q "IsViewable" && break
  sleep 0.05
done
# Give the first paint and the zero-delay work (icon) time to finish.
sleep 1
import -window root "$out_dir/halvex.png"
echo "saved $out_dir/halvex.png"

if [ "$(basename "$program")" = halvex-demo ]; then
  # Positions inside the window of the 1280 x 900 layout: START, WRITE, and
  # curve point 2 (2.5 V, 50 %) once the controller's curve is shown.
  eval "$(xdotool getwindowgeometry --shell "$(xdotool search --name 'Halvex v1.2' | head -n1)")"
  at() { echo "$((X + $1)) $((Y + $2))"; }
  xdotool mousemove $(at 665 65) click 1
  sleep 2
  import -window root "$out_dir/connected-start.png"
  xdotool mousemove $(at 949 385) mousedown 1 sleep 0.2 mousemove $(at 920 345) sleep 0.2 \
    mousemove $(at 891 305) sleep 0.2 mouseup 1
  sleep 0.5
  import -window root "$out_dir/connected-drag.png"
  xdotool mousemove $(at 1191 65) click 1
  sleep 3
  import -window root "$out_dir/connected-write.png"
  echo "saved $out_dir/connected-{start,drag,write}.png"
fi
