#!/usr/bin/env bash
# Installs every build and test dependency on Debian 12 / Ubuntu. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev clang-format clang-tidy
  qt6-base-dev qt6-serialport-dev libqt6serialport6
  qt6-serialbus-dev libqt6serialbus6
  libqcustomplot-dev libqcustomplot2.1-qt6
  libyaml-cpp-dev libspdlog-dev libfmt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps x11-utils imagemagick procps xdotool
  # The STOP button's symbol (U+23F9) is in no font Debian installs by default.
  fonts-symbola
  # The Windows cross build and its tests, and the checks of the .deb.
  g++-mingw-w64-x86-64-posix wine64 file desktop-file-utils appstream
  nsis zip unzip fonts-wine  # Windows packages (installer, ZIP) and Wine's fonts for the window under Wine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
