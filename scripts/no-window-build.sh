#!/usr/bin/env bash
# Builds with HALVEX_BUILD_WINDOW=OFF (the no-window preset: halvexctl,
# halvex-sim and every test below the window) and runs those tests, then
# checks that nothing of it links Qt Widgets or QCustomPlot, so that no layer
# below the window comes to need them. Usage: scripts/no-window-build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build/no-window

bash scripts/install-deps.sh test
cmake --preset no-window
cmake --build --preset no-window ${HALVEX_JOBS:+-j "$HALVEX_JOBS"}
ctest --preset no-window

if grep -nE 'Qt6?Widgets|qcustomplot' "$build_dir/build.ninja" >&2; then
  echo "no-window-build: the build above links Qt Widgets or QCustomPlot" >&2
  exit 1
fi
for program in "$build_dir/tools/ctl/halvexctl" "$build_dir/tools/sim/halvex-sim"; do
  [ -x "$program" ] || { echo "no-window-build: no $program" >&2; exit 1; }
done
echo "no-window-build: halvexctl, halvex-sim and their tests built and passed without Qt Widgets"
