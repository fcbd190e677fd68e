#!/usr/bin/env bash
# Puts the licence of every part of the Windows package into STAGE/licenses,
# taken from the build machine's Debian packages (their copyright files and
# /usr/share/common-licenses), and fails when a DLL in STAGE has no licence
# named for it here: a new DLL needs its licence before it ships.
# Usage: scripts/windows-licenses.sh STAGE (from scripts/windows-package.sh).
set -euo pipefail
stage="$1"
out="$stage/licenses"
doc=/usr/share/doc
mkdir -p "$out"

fail() { echo "windows-licenses: $*" >&2; exit 1; }
# Windows editors want CR LF; the texts stay as Debian has them otherwise.
put() {
  local target="$out/$1"; shift
  cat "$@" | sed 's/\r$//; s/$/\r/' >"$target"
}

for f in /usr/share/common-licenses/{GPL-3,LGPL-3} "$doc"/{qt6-base-dev,libqt6serialport6,libqt6serialbus6}/copyright \
  "$doc"/{libqcustomplot2.1-qt6,libyaml-cpp0.7,libspdlog1.10,libfmt9,gcc-mingw-w64-base,mingw-w64-common}/copyright; do
  [ -f "$f" ] || fail "$f is missing (its Debian package is not installed)"
done
put GPL-3.0.txt /usr/share/common-licenses/GPL-3
put LGPL-3.0.txt /usr/share/common-licenses/LGPL-3
put Qt.txt "$doc/qt6-base-dev/copyright" "$doc/libqt6serialport6/copyright" "$doc/libqt6serialbus6/copyright"
put QCustomPlot.txt "$doc/libqcustomplot2.1-qt6/copyright"
put yaml-cpp.txt "$doc/libyaml-cpp0.7/copyright"
put spdlog.txt "$doc/libspdlog1.10/copyright"
put fmt.txt "$doc/libfmt9/copyright"
put GCC-runtime.txt "$doc/gcc-mingw-w64-base/copyright"
put MinGW-w64.txt "$doc/mingw-w64-common/copyright"
put Symbola.txt "$(dirname "$0")/../assets/fonts/halvex_symbols-LICENSE.txt"

put README.txt /dev/stdin <<'TEXT'
Licences of Halvex for Windows and of the parts it is built with

Halvex (halvex.exe, halvexctl.exe)    GPL-3.0-or-later: GPL-3.0.txt
Qt 6.4.2: Qt6*.dll and the plugins in platforms, styles, imageformats, canbus
                                      LGPL-3.0: LGPL-3.0.txt (with GPL-3.0.txt);
                                      the parts and their authors: Qt.txt
QCustomPlot 2.1.0 (libqcustomplot.dll) GPL-3.0-or-later: QCustomPlot.txt, GPL-3.0.txt
yaml-cpp 0.7 (inside both programs)   MIT: yaml-cpp.txt
spdlog (inside both programs)         MIT: spdlog.txt
fmt (inside both programs)            MIT: fmt.txt
GCC runtime: libstdc++-6.dll, libgcc_s_seh-1.dll
                                      GPL-3.0 with the GCC Runtime Library
                                      Exception: GCC-runtime.txt, GPL-3.0.txt
MinGW-w64 runtime (in both programs) and winpthreads (libwinpthread-1.dll)
                                      MIT and BSD terms: MinGW-w64.txt
Four symbols of Symbola 9.17 (the font "Halvex Symbols" inside halvex.exe)
                                      free for any use: Symbola.txt

Where Qt's source is. The Qt DLLs are Qt 6.4.2, built without changes from
Debian 12 ("bookworm") source packages: qt6-base 6.4.2+dfsg (6.4.2+dfsg-10),
qt6-serialport 6.4.2 (6.4.2-2) and qt6-serialbus 6.4.2 (6.4.2-1), which the
Debian archive and its snapshot service keep. How they were configured and
built for Windows is written in docs/BUILDING.md of the Halvex source
(section "Windows", "How such a Qt is made"); the same source holds the
scripts that make this package (scripts/windows-package.sh). The programs
load the Qt DLLs from this folder: a build of your own of the same Qt
version can replace them.
TEXT

# Each DLL and the licence files it needs.
licences_of() {
  case "$1" in
    Qt6*.dll | platforms/* | styles/* | imageformats/* | canbus/*) echo LGPL-3.0.txt GPL-3.0.txt Qt.txt ;;
    libqcustomplot.dll) echo QCustomPlot.txt GPL-3.0.txt ;;
    libstdc++-6.dll | libgcc_s_seh-1.dll) echo GCC-runtime.txt GPL-3.0.txt ;;
    libwinpthread-1.dll) echo MinGW-w64.txt ;;
    *) return 1 ;;
  esac
}
count=0
while read -r dll; do
  relative="${dll#"$stage"/}"
  needed="$(licences_of "$relative")" || fail "$relative ships without a licence named in scripts/windows-licenses.sh"
  for licence in $needed; do
    [ -s "$out/$licence" ] || fail "$relative needs licenses/$licence"
  done
  count=$((count + 1))
done < <(find "$stage" -iname '*.dll')
echo "windows-licenses: $count DLLs, each with its licence in licenses/"
