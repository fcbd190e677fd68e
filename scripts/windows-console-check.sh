#!/usr/bin/env bash
# halvexctl.exe's text on a Windows console with code page 437, under Wine,
# against the simulated controller behind COM7. Started inside a Unix
# pseudo-terminal (script), a Wine program gets a real console, which Wine
# shows on the terminal in UTF-8: what the program hands the console as
# characters shows as those characters, what it writes as bytes is read in
# the console's code page. First a control: a UTF-8 file that cmd's `type`
# writes as bytes must show "°" as "┬░" there (else the check could not tell
# right from wrong); then `halvexctl.exe read --json -o` into
# "C:\users\Public\Jürgen\fan 120–170°F.yaml" must show that name as it is,
# on standard output (the JSON) and on standard error (the log line). Last,
# halvex.exe --version from a command prompt prints there.
# Usage: scripts/windows-console-check.sh (from scripts/mingw-test.sh, with
# the prefix set up and HALVEX_SIM set).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-wine.sh

ctl="$WINDOWS_BUILD/halvexctl.exe"
scratch="$(mktemp -d)"
trap 'stop_sim; rm -rf "$scratch"' EXIT

# Runs a Windows program with its arguments on a console of 1000 columns (no
# line is broken) and leaves what the terminal showed in $scratch/$1.shown.
on_console() {
  local name="$1"; shift
  timeout 120 script -qfec "stty cols 1000 rows 50; $(printf '%q ' "$wine_bin" "$@")" \
    "$scratch/$name.shown" </dev/null >/dev/null 2>&1 || wine_fail "$* failed on a console"
}

# The control: the console's code page is 437, and bytes are read in it.
printf 'deg \xc2\xb0 dash \xe2\x80\x93\r\n' >"$WINEPREFIX/drive_c/users/Public/utf8.txt"
on_console control cmd /c 'chcp & type C:\users\Public\utf8.txt'
grep -aq 'Active code page: 437' "$scratch/control.shown" ||
  wine_fail "the console's code page is not 437: $(grep -a 'code page' "$scratch/control.shown")"
grep -aq 'deg ┬░ dash ΓÇô' "$scratch/control.shown" ||
  wine_fail "the console did not read UTF-8 bytes in code page 437: $(grep -a 'deg' "$scratch/control.shown")"

mkdir -p "$WINEPREFIX/drive_c/users/Public/Jürgen"
name='C:\users\Public\Jürgen\fan 120–170°F.yaml'
start_sim_on_com7 "$scratch/sim.out" --ack crz
on_console read "$ctl" read --port COM7 --json -o "$name"
json_name="$(printf '%s' "$name" | sed 's/\\/\\\\/g')"
grep -aqF "\"file\": \"$json_name\"" "$scratch/read.shown" ||
  wine_fail "the JSON on the console does not name the file as it is: $(grep -a '"file"' "$scratch/read.shown")"
grep -aqF "[INFO] Configuration saved to $name" "$scratch/read.shown" ||
  wine_fail "the log line on the console does not name the file as it is: $(grep -a 'saved' "$scratch/read.shown")"
[ -f "$WINEPREFIX/drive_c/users/Public/Jürgen/fan 120–170°F.yaml" ] || wine_fail "no file under that name"

# The window program answers --version on the console of the command prompt
# that started it (it has none of its own).
on_console window cmd /c "start /b /wait $(windows_path "$WINDOWS_BUILD/halvex.exe") --version"
sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g' "$scratch/window.shown" | grep -aq "^halvex $(sed -n 's/^project(halvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ||
  wine_fail "halvex.exe --version printed nothing on the console: $(cat -v "$scratch/window.shown")"
echo "windows-console-check: on a code page 437 console, halvexctl.exe showed \"$name\" as it is; halvex.exe --version printed there"
