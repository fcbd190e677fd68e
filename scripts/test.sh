#!/usr/bin/env bash
# Builds the project and runs every test. Usage: scripts/test.sh [preset]
# (default: "default"; also "debug", and "asan", "tsan", which need clang
# from the "ci" package set).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

case "$preset" in
  asan | tsan) bash scripts/install-deps.sh ci ;;
  *) bash scripts/install-deps.sh test ;;
esac
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
