#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time from its seed
# corpus, as many at once as there are processors (each target is one
# process), so that the bound holds on a small machine as on a large one.
# Each run's inputs that reach new code are merged into fuzz/corpus/NAME, so
# the corpus grows with every run (commit what it added).
# Usage: scripts/fuzz.sh [--build-only | seconds per target, default 60]
# HALVEX_JOBS bounds the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

bash scripts/install-deps.sh ci
cmake --preset fuzz
cmake --build --preset fuzz ${HALVEX_JOBS:+-j "$HALVEX_JOBS"}
[ "$seconds" != --build-only ] || exit 0

# Inputs beyond libFuzzer's default 4 KB, for the readers of whole files:
# past the 64 KiB limit, so that the limit itself is tried.
declare -A max_len=([fuzz_config_file]=70000 [fuzz_config_file_on_disk]=70000 [fuzz_can_settings]=70000)

# One target: its log in build/fuzz/NAME.log, its crash inputs beside it.
run_target() {
  local target=$1 name work status=0 length=()
  name=$(basename "$target")
  work=$(mktemp -d)
  mkdir -p "fuzz/corpus/$name"
  [ -z "${max_len[$name]:-}" ] || length=(-max_len="${max_len[$name]}")
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${length[@]}" \
    -artifact_prefix="build/fuzz/$name-" "$work" "fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    "$target" -merge=1 "${length[@]}" "fuzz/corpus/$name" "$work" >>"build/fuzz/$name.log" 2>&1 || status=$?
  fi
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
