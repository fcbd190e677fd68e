#!/usr/bin/env bash
# Runs the real window on virtual X screens and saves what the screen shows
# (screenshots/, not committed). Usage:
#   scripts/screenshot.sh [path/to/halvex] [WIDTHxHEIGHT] [scale factor]
# saves halvex.png at the given size and scale (default 1920x1080, 1), and the
# screens of field laptops and high-density displays: halvex-1366x768.png, and
# halvex-3840x2160-x2.png at a scale factor of 2.
# Given halvex-demo (build/default/tools/demo/halvex-demo) and the default
# size and scale, it also connects to the simulated controller on the first
# screen and saves connected-start.png, connected-drag.png and
# connected-write.png.
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/default/src/app/halvex}"
screen_size="${2:-1920x1080}"
scale="${3:-1}"
out_dir=screenshots
# The window's title carries the version that project() in CMakeLists.txt gives.
version="$(sed -n 's/^project(halvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
mkdir -p "$out_dir"

xvfb_pid=""
app_pid=""
display_file=""
stop_screen() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  [ -n "$display_file" ] && rm -f "$display_file"
  app_pid="" xvfb_pid="" display_file=""
}
trap stop_screen EXIT

# Starts Xvfb with a screen of the given size and the program on it, at the
# given scale factor, and waits until the window is shown.
start_screen() {
  display_file=$(mktemp)
  # Xvfb picks a free display number (from 99 up when possible) and reports it.
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$display_file")"
  QT_SCALE_FACTOR="$2" "$program" >"$out_dir/halvex-console.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 200); do
    xwininfo -name "Halvex v$version" 2>/dev/null | grep -q "IsViewable" && break
    sleep 0.05
  done
  # Give the first paint and the zero-delay work (icon) time to finish.
  sleep 1
}

shoot() {
  import -window root "$out_dir/$1"
  echo "saved $out_dir/$1"
}

start_screen "$screen_size" "$scale"
shoot halvex.png

# The clicks go to positions of the window as laid out at 1920 x 1080 and
# scale 1; at another size or scale they would miss, and the pictures would
# show a window that was never connected.
if [ "$(basename "$program")" = halvex-demo ] && [ "$screen_size" = 1920x1080 ] && [ "$scale" = 1 ]; then
  # Positions inside the window at 1920 x 1080: START, WRITE, and
  # curve point 2 (2.5 V, 50 %) once the controller's curve is shown.
  eval "$(xdotool getwindowgeometry --shell "$(xdotool search --name "Halvex v$version" | head -n1)")"
  at() { echo "$((X + $1)) $((Y + $2))"; }
  xdotool mousemove $(at 87 120) click 1
  sleep 2
  import -window root "$out_dir/connected-start.png"
  xdotool mousemove $(at 949 439) mousedown 1 sleep 0.2 mousemove $(at 949 400) sleep 0.2 \
    mousemove $(at 949 360) sleep 0.2 mouseup 1
  sleep 0.5
  import -window root "$out_dir/connected-drag.png"
  xdotool mousemove $(at 1191 120) click 1
  sleep 3
  import -window root "$out_dir/connected-write.png"
  echo "saved $out_dir/connected-{start,drag,write}.png"
fi
stop_screen

start_screen 1366x768 1
shoot halvex-1366x768.png
stop_screen

start_screen 3840x2160 2
shoot halvex-3840x2160-x2.png
stop_screen
