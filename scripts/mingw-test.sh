#!/usr/bin/env bash
# The whole program for 64-bit Windows: cross-compiles it with MinGW-w64
# against the Windows Qt in the archive given (unpacked into build/mingw/sdk),
# runs every Windows test under Wine in a prefix of its own, then halvexctl.exe
# (also on a console) and the window halvex.exe end to end against the
# simulated controller behind COM7, makes build/mingw/halvex-<version>-win64.zip,
# its -debug.zip and halvex-<version>-win64-setup.exe and checks them under Wine.
# Usage: scripts/mingw-test.sh [--no-deps] [--build-only | --no-build] [--screenshots DIR] QT_ARCHIVE
#   QT_ARCHIVE    mingw-qt-6.4.2-x86_64.tar.zst (docs/BUILDING.md says how it is made)
#   --build-only  unpack the Qt and build, nothing under Wine
#   --no-build    run and package a build made before
# HALVEX_SIM may name a Linux halvex-sim; else build/default's is used (and built).
set -euo pipefail

deps=1 shots="" archive="" build=1 rest=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-deps) deps=0 ;;
    --build-only) rest=0 ;;
    --no-build) build=0 ;;
    --screenshots) shots="$(realpath -m "$2")"; shift ;;
    *) archive="$(realpath -m "$1")" ;;
  esac
  shift
done
cd "$(dirname "$0")/.."
[ -n "$archive" ] || {
  echo "usage: scripts/mingw-test.sh [--no-deps] [--build-only | --no-build] [--screenshots DIR] QT_ARCHIVE" >&2
  exit 2
}
[ -f "$archive" ] || { echo "mingw-test: no Windows Qt archive at $archive" >&2; exit 1; }
if [ "$deps" -eq 1 ]; then bash scripts/install-deps.sh ci; fi
started=$SECONDS
step() { echo "mingw-test: [$((SECONDS - started)) s] $*"; }

export WINDOWS_BUILD="$PWD/build/mingw"
sdk="$WINDOWS_BUILD/sdk"
export WINDOWS_QT="$sdk/$(basename "$archive" .tar.zst)"
stamp="$sdk/.unpacked-$(sha256sum "$archive" | cut -c1-16)"
if [ ! -f "$stamp" ]; then
  step "unpacking $(basename "$archive")"
  rm -rf "$sdk"
  mkdir -p "$sdk"
  tar -C "$sdk" --zstd -xf "$archive"
  touch "$stamp"
fi
[ -f "$WINDOWS_QT/lib/cmake/Qt6/Qt6Config.cmake" ] || { echo "mingw-test: $archive holds no Qt 6" >&2; exit 1; }

if [ "$build" -eq 1 ]; then
  step "building (preset mingw)"
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw ${HALVEX_JOBS:+-j "$HALVEX_JOBS"}
fi
[ "$rest" -eq 1 ] || exit 0

source scripts/windows-wine.sh
export HALVEX_SIM="${HALVEX_SIM:-$PWD/build/default/tools/sim/halvex-sim}"
if [ ! -x "$HALVEX_SIM" ]; then
  step "building the Linux simulator"
  cmake --preset default >/dev/null
  cmake --build --preset default --target halvex-sim ${HALVEX_JOBS:+-j "$HALVEX_JOBS"}
fi
trap 'wine_stop' EXIT
wine_prefix_setup "$WINDOWS_BUILD/wine"

step "tests under Wine"
# The small-screen test's probe runs on the offscreen platform, which on
# Windows reads the font files of one directory instead of asking the system:
# it gets the face the prefix shows for the user-interface font (see
# wine_prefix_setup), so that the layout is judged with real text widths.
probe_fonts="$WINDOWS_BUILD/probe-fonts"
mkdir -p "$probe_fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans{,-Bold,-Oblique,-BoldOblique}.ttf "$probe_fonts/"
HALVEX_PROBE_FONT_DIR="$(windows_path "$probe_fonts")"
export HALVEX_PROBE_FONT_DIR
# Under Wine a socket now and then never hears that its peer closed (its
# close and write events do not arrive): a lost virtual CAN server went unseen
# in about 1 of 20 runs of the can tests when the machine was idle, and in
# both runs of a loaded one; on Linux never. The two tests of a lost server
# (VirtualCanBus.ALostServer*) therefore run on Linux only (the mingw test
# preset's GTEST_FILTER), and a test program that fails is run once more; one
# that fails twice fails the step.
ctest --preset mingw --repeat until-pass:2

odd_dir="$WINEPREFIX/drive_c/users/Public/Jürgen-测试"
mkdir -p "$odd_dir"
cp "$WINDOWS_BUILD/platform_program_dir_tests.exe" "$odd_dir/"
printf 'Windows:\n  interface: slcan\n  channel: COM7\n' >"$odd_dir/can_config.yaml"
step "program-directory test from $odd_dir"
(cd "$WINDOWS_BUILD" && HALVEX_EXPECTED_PROGRAM_DIR="Jürgen-测试" \
  "$wine_bin" "$odd_dir/platform_program_dir_tests.exe" --gtest_filter='ProgramDirectory.*' --gtest_brief=1 \
  | tee "$WINDOWS_BUILD/odd_dir.log")
if grep -q SKIPPED "$WINDOWS_BUILD/odd_dir.log"; then
  echo "mingw-test: the non-ASCII directory test was skipped" >&2
  exit 1
fi

step "an adapter whose open never returns (COM1)"
bash scripts/windows-com1-open.sh
step "halvexctl.exe through COM7"
bash scripts/windows-ctl-e2e.sh
step "halvexctl.exe on a console with code page 437"
bash scripts/windows-console-check.sh
step "halvex.exe through COM7 on a virtual screen"
bash scripts/windows-window-e2e.sh ${shots:+--screenshots "$shots"}
step "packages"
bash scripts/windows-package.sh
step "packages under Wine"
bash scripts/windows-install-check.sh
step "done"
