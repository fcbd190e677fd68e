#!/usr/bin/env bash
# Start-up time and memory of the real program beside a bare Qt Widgets
# window of the same size, in interleaved rounds on a virtual X screen without
# a window manager, measured from outside the processes. Prints both medians,
# the ratio and whether the goals are met (exit status 1 when not). Usage:
#   bench/app/startup_bench.sh [build dir] [rounds, at least 9]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/default}"
rounds="${2:-12}"

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$display_file")"
"$build/bench/app/halvex_startup_probe" "$build/src/app/halvex" "$build/bench/app/halvex_bare_window" "$rounds"
