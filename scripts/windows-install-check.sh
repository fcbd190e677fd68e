#!/usr/bin/env bash
# Checks the Windows packages under Wine. The ZIP: unpacked into a folder
# whose path has spaces and non-ASCII letters, halvexctl.exe answers and
# halvex.exe starts and logs. The installer: installed silently (/S), its
# files in Program Files\Halvex, the Start-menu entry and the uninstaller's
# registry entry present with the version, the installed halvex.exe starts
# and its log file gets its first line; then the silent uninstall removes the
# program's files and entries and leaves the user's log.
# Usage: scripts/windows-install-check.sh (from scripts/mingw-test.sh, with
# the prefix set up).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-wine.sh

version="$(sed -n 's/^project(halvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
zip="$WINDOWS_BUILD/halvex-$version-win64.zip"
setup="$WINDOWS_BUILD/halvex-$version-win64-setup.exe"
[ -f "$zip" ] && [ -f "$setup" ] || wine_fail "build the packages first (scripts/windows-package.sh)"
scratch="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT
log_file="$(wine_local_appdata)/halvex/logs/halvex.log"
log_size() { stat -c %s "$log_file" 2>/dev/null || echo 0; }

# Starts a halvex.exe, waits for its window, closes it, waits for the end of
# the process and shows the first line the program added to its log file (it
# writes its first line when the window closes, if nothing happened before).
start_and_close() {
  local exe="$1" before
  before="$(log_size)"
  "$wine_bin" "$exe" >"$scratch/run.out" 2>&1 &
  app_pid=$!
  local window=""
  wait_for 'window="$(xdotool search --onlyvisible --name "^Halvex v" 2>/dev/null | head -n1)"; [ -n "$window" ]' 90 ||
    wine_fail "$exe showed no window: $(tail -n 5 "$scratch/run.out")"
  sleep 2
  xdotool key --window "$window" --clearmodifiers alt+F4
  wait_for "! kill -0 $app_pid 2>/dev/null" 60 || wine_fail "$exe did not end after its window closed"
  wait "$app_pid" || wine_fail "$exe ended with a failure"
  app_pid=""
  wait_for "[ \$(log_size) -gt $before ]" 10 || wine_fail "$exe wrote no log line"
  echo "windows-install-check: $exe logged: $(tail -c +"$((before + 1))" "$log_file" | head -n1 | tr -d '\r')"
}

start_xvfb 1366x768

# The ZIP, from a folder no program expects.
odd="$WINEPREFIX/drive_c/users/Public/Jürgen Müller/Prüfstand 测试"
rm -rf "$odd"
mkdir -p "$odd"
unzip -q "$zip" -d "$odd"
unpacked="$odd/halvex-$version-win64"
for f in halvex.exe halvexctl.exe Qt6Core.dll Qt6SerialPort.dll libstdc++-6.dll platforms/qwindows.dll \
  styles/qwindowsvistastyle.dll assets/brelm_logo_yellow.png LICENSE.txt README.txt qt.conf; do
  [ -f "$unpacked/$f" ] || wine_fail "the ZIP lacks $f"
done
# Nothing from the build tree may stand in for a missing DLL.
unset WINEPATH
"$wine_bin" "$unpacked/halvexctl.exe" --version >"$scratch/version.out" 2>&1 ||
  wine_fail "halvexctl.exe from the ZIP did not run: $(cat "$scratch/version.out")"
grep -q "$version" "$scratch/version.out" || wine_fail "halvexctl.exe --version: $(cat "$scratch/version.out")"
start_and_close "$unpacked/halvex.exe"

# The installer, silently, as an administrator's deployment runs it.
"$wine_bin" "$setup" /S || wine_fail "the silent install failed"
installed="$WINEPREFIX/drive_c/Program Files/Halvex"
for f in halvex.exe halvexctl.exe uninstall.exe Qt6Widgets.dll platforms/qwindows.dll assets/halvex.ico; do
  [ -f "$installed/$f" ] || wine_fail "the installation lacks $f"
done
menu_entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Halvex.lnk"
[ -f "$menu_entry" ] || wine_fail "no Start-menu entry"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvex'
"$wine_bin" reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ\s*$version$" ||
  wine_fail "the uninstaller is not registered with version $version"
start_and_close "$installed/halvex.exe"

# The installed uninstaller copies itself away and returns at once; wait for its work.
"$wine_bin" "$installed/uninstall.exe" /S || wine_fail "the silent uninstall failed"
wait_for "[ ! -e \"$installed\" ]" 60 || wine_fail "the uninstall left $(find "$installed" | head -n5)"
[ ! -e "$menu_entry" ] || wine_fail "the uninstall left the Start-menu entry"
if "$wine_bin" reg query "$key" >/dev/null 2>&1; then wine_fail "the uninstall left its registry entry"; fi
[ -s "$log_file" ] || wine_fail "the uninstall took the user's log"
echo "windows-install-check: ZIP from \"$odd\", silent install, start, silent uninstall passed"
