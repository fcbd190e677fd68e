#!/usr/bin/env bash
# How much the log file takes on a busy bus at its default level: the real
# window (halvex-demo) on a 1920 x 1080 virtual screen, connected to halvex-sim
# flooding the bus at 1,800 frames/s, pressed READ once a second for a while.
# Prints the file's size, the READs it logged and the lines standard output
# got meanwhile. Usage: bench/app/log_volume.sh [build-dir] [seconds, default 300]
set -euo pipefail
build="${1:-build/default}"
seconds="${2:-300}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
scratch=$(mktemp -d)
export XDG_DATA_HOME="$scratch/data"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap finish EXIT

"$build/tools/sim/halvex-sim" --mode flood --flood-rate 1800 >"$scratch/sim.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/sim.out" ] && break; sleep 0.1; done
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$scratch/display")"
"$build/tools/demo/halvex-demo" --port "$(head -n1 "$scratch/sim.out")" >"$scratch/stdout" 2>&1 &
pids+=($!)
for _ in $(seq 200); do xdotool search --name "Halvex v$version" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --name "Halvex v$version" | head -n1)")"
# START and READ in the 1280-wide window, whose Control row holds the demo's
# long port label on a line of its own.
xdotool mousemove $((X + 87)) $((Y + 120)) click 1
sleep 3
started=$(date +%s)
while [ $(($(date +%s) - started)) -lt "$seconds" ]; do
  xdotool mousemove $((X + 1042)) $((Y + 120)) click 1
  sleep 1
done
log="$XDG_DATA_HOME/halvex-demo/logs/halvex.log"
reads=$(grep -c "Configuration read successfully" "$log" || true)
if [ "${reads:-0}" -lt 2 ]; then
  echo "log_volume: the window did not connect and read (see $scratch/stdout)" >&2
  trap - EXIT
  exit 1
fi
echo "log file: $(stat -c %s "$log") bytes after ${seconds} s, ${reads} READs logged"
echo "standard output meanwhile: $(wc -l <"$scratch/stdout") lines"
