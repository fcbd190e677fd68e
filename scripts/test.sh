#!/usr/bin/env bash
# Builds the project and runs every test.
# Usage: scripts/test.sh [--build-only | --run-only] [preset]
#   preset        "default" unless given; also "debug", and "asan", "tsan",
#                 which need clang from the "ci" package set
#   --build-only  set up and build, run nothing
#   --run-only    run the tests of a build made before
# HALVEX_JOBS bounds the build's parallel jobs (Ninja's own choice otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
build=1 run=1 preset=default
for argument in "$@"; do
  case "$argument" in
    --build-only) run=0 ;;
    --run-only) build=0 ;;
    -*) echo "usage: scripts/test.sh [--build-only | --run-only] [preset]" >&2; exit 2 ;;
    *) preset="$argument" ;;
  esac
done

if [ "$build" -eq 1 ]; then
  case "$preset" in
    asan | tsan) bash scripts/install-deps.sh ci ;;
    *) bash scripts/install-deps.sh test ;;
  esac
  cmake --preset "$preset"
  cmake --build --preset "$preset" ${HALVEX_JOBS:+-j "$HALVEX_JOBS"}
fi
if [ "$run" -eq 1 ]; then
  # Most tests spend their time waiting for an exchange, a timer or a
  # subprocess (on two cores the suite used 39 s of processor time in a 169 s
  # run, two at a time), so four share each core, at least four and at most
  # sixteen at once; the bounds they wait with hold on a loaded machine.
  jobs=$(($(nproc) * 4))
  [ "$jobs" -ge 4 ] || jobs=4
  [ "$jobs" -le 16 ] || jobs=16
  ctest --preset "$preset" -j "$jobs"
fi
