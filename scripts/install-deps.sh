#!/usr/bin/env bash
# Installs the Debian 12 / Ubuntu packages of one set; safe to run again.
#   demo  building and running the window, the simulator and halvex-demo
#   test  demo + the test suite's and the benchmarks' tools (the default)
#   ci    test + what .ci/run adds: clang for the sanitizer and fuzz builds,
#         the style check, the Windows cross build under Wine, the .deb checks
# Usage: scripts/install-deps.sh [demo|test|ci] [--list]
# --list prints the set's packages, one a line, and installs nothing.
set -euo pipefail

demo_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libqt6serialport6
  qt6-serialbus-dev libqt6serialbus6
  libqcustomplot-dev libqcustomplot2.1-qt6
  libyaml-cpp-dev libspdlog-dev libfmt-dev
  # The STOP button's symbol (U+23F9) is in no font Debian installs by default.
  fonts-symbola
)
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # The window's tests and benchmarks on a virtual X screen, with screenshots.
  xvfb xauth x11-apps x11-utils imagemagick procps xdotool
  # A YAML 1.1 reader, as production-line scripts use, for the file round trip.
  python3-yaml
  # LLVM's linker, which links the ~170 programs of a build in a fraction of
  # the GNU linker's time (cmake/HalvexLinker.cmake; without it, ld links).
  lld
)
ci_packages=(
  git
  clang-14 libclang-rt-14-dev clang-format clang-tidy
  # The Windows cross build, its tests under Wine, its installer and ZIP, and
  # unpacking the Windows Qt archive (tar.zst).
  g++-mingw-w64-x86-64-posix wine64 fonts-wine nsis zip unzip zstd
  # The sans face Wine shows for Windows' user-interface font, also read by
  # the small-screen test's probe there.
  fonts-dejavu-core
  # The checks of the .deb.
  file desktop-file-utils appstream lintian
)

set_name=test list_only=""
for argument in "$@"; do
  case "$argument" in
    demo | test | ci) set_name="$argument" ;;
    --list) list_only=1 ;;
    *)
      echo "usage: scripts/install-deps.sh [demo|test|ci] [--list]" >&2
      exit 2
      ;;
  esac
done

packages=("${demo_packages[@]}")
case "$set_name" in
  test) packages+=("${test_packages[@]}") ;;
  ci) packages+=("${test_packages[@]}" "${ci_packages[@]}") ;;
esac

if [ -n "$list_only" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages of the $set_name set present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing the $set_name set's missing packages: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
