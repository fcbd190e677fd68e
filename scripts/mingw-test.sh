#!/usr/bin/env bash
# Cross-compiles the layers below the window for 64-bit Windows (preset
# "mingw") and runs their tests under Wine in a private, temporary prefix.
# Then runs the program-directory test from a directory named Jürgen-测试 with
# a settings file beside it. Usage: scripts/mingw-test.sh [--no-deps]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--no-deps" ]; then bash scripts/install-deps.sh; fi

wine_dir=/usr/lib/wine
wine="$(command -v wine64 || echo "$wine_dir/wine64")"
wineserver="$(command -v wineserver || echo "$wine_dir/wineserver")"

scratch="$(mktemp -d)"
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

cmake --preset mingw
cmake --build --preset mingw
"$wine" wineboot -i >/dev/null 2>&1 || true
ctest --preset mingw

odd_dir="$scratch/Jürgen-测试"
mkdir -p "$odd_dir"
cp build/mingw/tests/platform/platform_program_dir_tests.exe "$odd_dir/"
printf 'Windows:\n  interface: slcan\n  channel: COM7\n' >"$odd_dir/can_config.yaml"
echo "mingw-test: program-directory test from $odd_dir"
(cd "$scratch" && HALVEX_EXPECTED_PROGRAM_DIR="Jürgen-测试" \
  "$wine" "$odd_dir/platform_program_dir_tests.exe" --gtest_filter='ProgramDirectory.*' --gtest_brief=1 \
  | tee "$scratch/odd_dir.log")
if grep -q SKIPPED "$scratch/odd_dir.log"; then
  echo "mingw-test: the non-ASCII directory test was skipped" >&2
  exit 1
fi
