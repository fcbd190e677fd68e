#!/usr/bin/env bash
# Start-up time and memory of the real program on a virtual X screen,
# measured from outside the process. Usage:
#   bench/app/startup_bench.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/default}"
runs="${2:-15}"

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$display_file")"
"$build/bench/app/halvex_startup_probe" "$build/src/app/halvex" "$runs"
