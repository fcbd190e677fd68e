#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time from its seed
# corpus, as many at once as there are processors (each target is one
# process), so that the bound holds on a small machine as on a large one.
# Usage: scripts/fuzz.sh [--build-only | seconds per target, default 60]
# HALVEX_JOBS bounds the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

bash scripts/install-deps.sh ci
cmake --preset fuzz
cmake --build --preset fuzz ${HALVEX_JOBS:+-j "$HALVEX_JOBS"}
[ "$seconds" != --build-only ] || exit 0

# One target: its log in build/fuzz/NAME.log, its crash inputs beside it.
run_target() {
  local target=$1 name work status=0
  name=$(basename "$target")
  work=$(mktemp -d)
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/$name-" "$work" "fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1 || status=$?
  rm -rf "$work"
  return $status
}

targets=()
for target in build/fuzz/fuzz/*/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzz targets built" >&2; exit 1; }
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $(nproc) at a time"

declare -A running=()
status=0
# Reports one finished target; returns its status.
report() {
  local pid=$1 rc=$2 name
  name=$(basename "${running[$pid]}")
  unset "running[$pid]"
  if [ "$rc" -ne 0 ]; then
    echo "FAILED: $name (see build/fuzz/$name.log)"
    tail -40 "build/fuzz/$name.log"
    return 1
  fi
  echo "== $name: $(grep -E "stat::number_of_executed_units" "build/fuzz/$name.log" | tail -1)"
}
wait_one() {
  local pid rc=0
  wait -n -p pid "${!running[@]}" || rc=$?
  report "$pid" "$rc" || status=1
}
for target in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$(nproc)" ]; do wait_one; done
  run_target "$target" &
  running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do wait_one; done
exit $status
