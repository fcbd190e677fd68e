#!/usr/bin/env bash
# Builds the project and runs every test. Usage: scripts/test.sh [preset]
# (default: "default"; also "debug", "asan", "tsan").
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
