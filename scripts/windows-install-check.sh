#!/usr/bin/env bash
# Checks the Windows packages under Wine. The ZIP: unpacked into a folder
# whose path has spaces and non-ASCII letters, it holds the licences,
# halvexctl.exe answers and halvex.exe starts and logs. The installer:
# installed silently (/S) twice (the second replaces the first), its files in
# Program Files\Halvex, the Start-menu entries, the uninstaller's registry
# entry and halvexctl on PATH (a command prompt finds it); the installed
# halvex.exe starts and logs; a file the user put beside the programs stays
# through the silent uninstall, which takes everything of ours (files,
# entries, the PATH entry) and leaves the user's log. Then /NOPATH into a
# folder that holds another tool's files: the installation goes into a
# Halvex folder inside it, PATH stays as it was, and the uninstall leaves the
# other files as they were.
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

for f in README.txt GPL-3.0.txt LGPL-3.0.txt Qt.txt QCustomPlot.txt yaml-cpp.txt spdlog.txt fmt.txt GCC-runtime.txt \
  MinGW-w64.txt; do
  [ -s "$unpacked/licenses/$f" ] || wine_fail "the ZIP lacks licenses/$f"
done

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvex'
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { "$wine_bin" reg query "$environment_key" /v PATH 2>/dev/null | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]*SZ *//p'; }
registered() { "$wine_bin" reg query "$key" >/dev/null 2>&1; }
# Runs a command in a fresh command prompt, as a user who opens one after
# the install would (the new process reads PATH from the registry).
in_command_prompt() { (unset WINEPATH; "$wine_bin" cmd /c "$1" 2>&1 | tr -d '\r'); }
# Every file and folder under $1 (relative), for a before/after comparison.
listing() { (cd "$1" && find . -mindepth 1 -printf '%p %s\n' | sort); }
# The installed uninstaller copies itself away and returns at once; wait for
# its work, whose last step is the registry entry.
uninstall() {
  "$wine_bin" "$1/uninstall.exe" /S || wine_fail "the silent uninstall of $1 failed"
  wait_for '! registered' 60 || wine_fail "the uninstall of $1 did not finish"
  wait_for "[ ! -e \"$1/uninstall.exe\" ]" 30 || wine_fail "the uninstall left $1/uninstall.exe"
}

# The installer, silently, as an administrator's deployment runs it; then
# once more over it.
path_before="$(system_path)"
[ -n "$path_before" ] || wine_fail "cannot read the prefix's PATH"
"$wine_bin" "$setup" /S || wine_fail "the silent install failed"
"$wine_bin" "$setup" /S || wine_fail "the silent install over an installation failed"
installed="$WINEPREFIX/drive_c/Program Files/Halvex"
for f in halvex.exe halvexctl.exe uninstall.exe Qt6Widgets.dll platforms/qwindows.dll assets/halvex.ico \
  licenses/GPL-3.0.txt licenses/Qt.txt; do
  [ -f "$installed/$f" ] || wine_fail "the installation lacks $f"
done
[ ! -e "$installed/Halvex" ] || wine_fail "the reinstall went into a folder inside the installation"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
[ -f "$menu/Halvex.lnk" ] || wine_fail "no Start-menu entry"
[ -f "$menu/Halvex command prompt.lnk" ] || wine_fail "no Start-menu entry for the command prompt"
"$wine_bin" reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ\s*$version$" ||
  wine_fail "the uninstaller is not registered with version $version"
"$wine_bin" reg query "$key" /v EstimatedSize 2>/dev/null | grep -q REG_DWORD || wine_fail "no EstimatedSize"
[ "$(system_path)" = "$path_before;C:\\Program Files\\Halvex" ] ||
  wine_fail "PATH after two installs: $(system_path)"
in_command_prompt "halvexctl --version" | grep -q "^halvexctl $version$" ||
  wine_fail "a command prompt does not find halvexctl: $(in_command_prompt "halvexctl --version")"
start_and_close "$installed/halvex.exe"

printf 'Windows:\n  interface: slcan\n  channel: COM3\n' >"$installed/can_config.local.yaml"
user_file="$(listing "$installed" | grep '^./can_config.local.yaml ')"
uninstall "$installed"
[ "$(listing "$installed")" = "$user_file" ] ||
  wine_fail "the uninstall left more than the user's file: $(listing "$installed" | head -n 5)"
rm "$installed/can_config.local.yaml"
for entry in Halvex.lnk "Halvex command prompt.lnk"; do
  [ ! -e "$menu/$entry" ] || wine_fail "the uninstall left the Start-menu entry $entry"
done
[ "$(system_path)" = "$path_before" ] || wine_fail "PATH after the uninstall: $(system_path)"
if in_command_prompt "halvexctl --version" | grep -q "^halvexctl"; then
  wine_fail "halvexctl is still found after the uninstall"
fi
[ -s "$log_file" ] || wine_fail "the uninstall took the user's log"

# Into a folder of other tools, without PATH.
tools="$WINEPREFIX/drive_c/Tools"
mkdir -p "$tools/other-tool"
echo "notes" >"$tools/notes.txt"
echo "important" >"$tools/other-tool/important.txt"
tools_before="$(listing "$tools")"
"$wine_bin" "$setup" /S /NOPATH '/D=C:\Tools' || wine_fail "the silent install into C:\\Tools failed"
[ -f "$tools/Halvex/halvexctl.exe" ] || wine_fail "the install into C:\\Tools did not go into C:\\Tools\\Halvex"
[ ! -e "$tools/halvexctl.exe" ] || wine_fail "the install put its files among another tool's"
[ "$(system_path)" = "$path_before" ] || wine_fail "/NOPATH changed PATH: $(system_path)"
uninstall "$tools/Halvex"
[ "$(listing "$tools")" = "$tools_before" ] || wine_fail "the uninstall changed C:\\Tools: $(listing "$tools")"
echo "windows-install-check: ZIP from \"$odd\" with its licences; silent install twice, PATH, start, a user's" \
  "file kept by the uninstall; /NOPATH into a folder of other tools and out again passed"
