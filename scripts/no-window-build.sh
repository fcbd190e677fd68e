#!/usr/bin/env bash
# Builds with HALVEX_BUILD_WINDOW=OFF (the no-window preset: halvexctl,
# halvex-sim and every test below the window) and runs those tests, then
# checks that nothing of it links Qt Widgets or QCustomPlot, so that no layer
# below the window comes to need them.
# Usage: scripts/no-window-build.sh [--programs]
#   --programs  only the two programs and the tests of halvexctl and the
#               console layer (what CI runs: the layers below are the same
#               code that the default build tests)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build/no-window
programs_only=0
[ "${1:-}" = "--programs" ] && programs_only=1

bash scripts/install-deps.sh test
cmake --preset no-window
if [ "$programs_only" -eq 1 ]; then
  tests=(ctl_unit_tests ctl_e2e_tests console_unit_tests)
  cmake --build --preset no-window ${HALVEX_JOBS:+-j "$HALVEX_JOBS"} --target halvexctl halvex-sim "${tests[@]}"
  for test in "${tests[@]}"; do
    binary="$(find "$build_dir/tests" -type f -name "$test" -perm -u+x | head -n 1)"
    [ -n "$binary" ] || { echo "no-window-build: no test program $test" >&2; exit 1; }
    QT_QPA_PLATFORM=offscreen "$binary" --gtest_brief=1
  done
else
  cmake --build --preset no-window ${HALVEX_JOBS:+-j "$HALVEX_JOBS"}
  ctest --preset no-window
fi

if grep -nE 'Qt6?Widgets|qcustomplot' "$build_dir/build.ninja" >&2; then
  echo "no-window-build: the build above links Qt Widgets or QCustomPlot" >&2
  exit 1
fi
for program in "$build_dir/tools/ctl/halvexctl" "$build_dir/tools/sim/halvex-sim"; do
  [ -x "$program" ] || { echo "no-window-build: no $program" >&2; exit 1; }
done
echo "no-window-build: halvexctl, halvex-sim and their tests built and passed without Qt Widgets"
