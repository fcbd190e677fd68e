#!/usr/bin/env bash
# Makes the Windows packages from the mingw build: the programs installed into
# a staging directory with every DLL they load (found with objdump, from the
# Windows Qt and the MinGW runtime), Qt's plugins beside them and the licence
# of every part in licenses/; then build/mingw/halvex-<version>-win64.zip
# (that directory, runnable from any folder), halvex-<version>-win64-debug.zip
# (the debug information stripped from the programs and DLLs, for support)
# and halvex-<version>-win64-setup.exe (NSIS).
# Usage: scripts/windows-package.sh (WINDOWS_BUILD and WINDOWS_QT set, as
# scripts/mingw-test.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-wine.sh

version="$(sed -n 's/^project(halvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || wine_fail "no version in CMakeLists.txt"
name="halvex-$version-win64"
stage_root="$WINDOWS_BUILD/package"
stage="$stage_root/$name"
objdump=x86_64-w64-mingw32-objdump

rm -rf "$stage_root"
mkdir -p "$stage"
cmake --install "$WINDOWS_BUILD" --prefix "$stage" >/dev/null
# One flat directory: programs, DLLs and plugins together, as Windows loads them.
mv "$stage"/bin/* "$stage"/
rmdir "$stage/bin"
cp assets/halvex.ico "$stage/assets/"
for plugins in platforms styles imageformats canbus; do
  mkdir -p "$stage/$plugins"
  cp "$WINDOWS_QT/plugins/$plugins"/*.dll "$stage/$plugins/"
done
# Qt looks for plugins beside the programs, not in the build machine's tree.
printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$stage/qt.conf"

# Every DLL that a program or plugin imports and that neither Windows nor
# the directory already has, repeated until nothing new turns up.
find_dll() {
  local dir
  for dir in "$WINDOWS_QT/bin" "${mingw_runtime_dirs[@]}"; do
    if [ -f "$dir/$1" ]; then echo "$dir/$1"; return; fi
  done
  return 0
}
while :; do
  added=0
  while read -r dll; do
    [ -f "$stage/$dll" ] && continue
    source_dll="$(find_dll "$dll")"
    [ -n "$source_dll" ] || continue   # a Windows system DLL
    cp "$source_dll" "$stage/"
    added=1
  done < <(find "$stage" -iname '*.exe' -o -iname '*.dll' | while read -r f; do
             "$objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p'
           done | sort -u)
  [ "$added" -eq 0 ] && break
done

# Lean programs and DLLs: their debug information goes into the debug ZIP,
# each file's beside it under the same name with .debug added (the folder
# unpacked over the program's puts them where gdb looks: a debug link names
# each one).
debug_stage="$stage_root/debug/$name"
mkdir -p "$debug_stage"
while read -r binary; do
  relative="${binary#"$stage"/}"
  if x86_64-w64-mingw32-objdump -h "$binary" | grep -q ' \.debug_info '; then
    mkdir -p "$(dirname "$debug_stage/$relative")"
    x86_64-w64-mingw32-objcopy --only-keep-debug "$binary" "$debug_stage/$relative.debug"
    x86_64-w64-mingw32-strip --strip-unneeded "$binary"
    (cd "$(dirname "$debug_stage/$relative")" &&
      x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$(basename "$relative").debug" "$binary")
  else
    x86_64-w64-mingw32-strip --strip-unneeded "$binary"
  fi
done < <(find "$stage" -iname '*.exe' -o -iname '*.dll')

bash scripts/windows-licenses.sh "$stage"

cat >"$stage/README.txt" <<TEXT
Halvex $version for 64-bit Windows

Reads and writes the configuration of a PWM fan controller over J1939 on CAN
through a serial-line CAN (SLCAN) adapter.

  halvex.exe      the window: pick the adapter's COM port, START, READ, WRITE
  halvexctl.exe   the same from the command line (halvexctl --help)

This folder runs from anywhere (a USB stick, a folder with spaces or accents
in its name); it needs no installation. Settings: can_config.yaml or
can_config.local.yaml beside halvex.exe. Log: %LOCALAPPDATA%\\halvex\\logs\\halvex.log.
Licence: LICENSE.txt (GPL-3.0-or-later); the parts it is built with, and
their licences: licenses\\README.txt.
TEXT
sed -i 's/$/\r/' "$stage/README.txt"

zip="$WINDOWS_BUILD/$name.zip"
debug_zip="$WINDOWS_BUILD/$name-debug.zip"
rm -f "$zip" "$debug_zip"
(cd "$stage_root" && zip -qr -X "$zip" "$name")
(cd "$stage_root/debug" && zip -qr -X "$debug_zip" "$name")

# The installer's lists: each folder and file of the staging directory, as
# File lines for the install and Delete and RMDir lines (deepest folder
# first) for the uninstall.
lists="$stage_root/lists"
mkdir -p "$lists"
if find "$stage" | grep -q '[$"`]'; then wine_fail "a staged file name holds a character NSIS would expand"; fi
windows_relative() { printf '%s' "${1#"$stage"}" | tr / '\\'; }
{
  while read -r dir; do
    echo "SetOutPath \"\$INSTDIR$(windows_relative "$dir")\""
    find "$dir" -maxdepth 1 -type f | sort | while read -r f; do echo "File \"$f\""; done
  done < <(find "$stage" -type d | sort)
} >"$lists/install-files.nsh"
{
  find "$stage" -type f | sort | while read -r f; do echo "Delete \"\$INSTDIR$(windows_relative "$f")\""; done
  find "$stage" -mindepth 1 -type d | sort -r | while read -r d; do echo "RMDir \"\$INSTDIR$(windows_relative "$d")\""; done
} >"$lists/uninstall-files.nsh"

setup="$WINDOWS_BUILD/$name-setup.exe"
rm -f "$setup"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" -DFILE_LISTS="$lists" \
  -DSIZE_KB="$(du -sk "$stage" | cut -f1)" packaging/windows/halvex.nsi
[ -s "$setup" ] || wine_fail "makensis made no installer"
zip_bytes="$(stat -c %s "$zip")"
echo "windows-package: $zip ($zip_bytes bytes), $debug_zip ($(du -h "$debug_zip" | cut -f1)), $setup ($(du -h "$setup" | cut -f1))"
# A download that stays small: the stripped ZIP was 14 MB.
[ "$zip_bytes" -le $((15 * 1000 * 1000)) ] || wine_fail "the ZIP has grown beyond 15 MB"
