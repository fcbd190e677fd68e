# Shared by the scripts/windows-*.sh steps and scripts/mingw-test.sh (sourced,
# not run): Wine in a prefix of its own, the Windows Qt's DLLs on its search
# path, the simulated controller behind COM7, and a virtual X screen.
# Expects: WINDOWS_BUILD (the mingw build tree), WINDOWS_QT (the unpacked Qt).

wine_bin="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver_bin="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
mingw_runtime_dirs=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

wine_fail() { echo "windows: $*" >&2; exit 1; }

# The Windows path of a Unix path (Wine's Z: drive is the Unix root).
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# A fresh prefix with the COM7 entry in the port list Windows programs read.
wine_prefix_setup() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local path_list="$(windows_path "$WINDOWS_QT/bin")" dir
  for dir in "${mingw_runtime_dirs[@]}"; do path_list+=";$(windows_path "$dir")"; done
  export WINEPATH="$path_list"
  rm -rf "$WINEPREFIX"
  "$wine_bin" wineboot -i >/dev/null 2>&1 || true
  # A crash prints its backtrace instead of waiting for a click on a dialog.
  "$wine_bin" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  # Windows' user-interface fonts are not here; without a stand-in Wine falls
  # back to a serif face, and the window would be judged in a look it never has.
  local face
  for face in "Segoe UI" "MS Shell Dlg" "MS Shell Dlg 2"; do
    "$wine_bin" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "DejaVu Sans" /f \
      >/dev/null 2>&1 || true
  done
  wine_stop
  wine_start
}

# Starts the prefix's server, for the display in DISPLAY (Wine's desktop
# process keeps the one it started with, so a new screen needs a new server).
# Programs enumerate ports through HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, not
# through dosdevices. That key is volatile: Wine's mount manager fills it when
# the server starts, from the serial devices it finds, and a pseudo-terminal
# is none of them. So the server stays up until wine_stop, and COM7's entry
# with it.
wine_start() {
  "$wineserver_bin" -p >/dev/null 2>&1
  "$wine_bin" reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial6' /t REG_SZ /d COM7 /f \
    >/dev/null 2>&1 || wine_fail "could not add COM7 to the registry's port list"
}

wine_stop() {
  "$wineserver_bin" -k >/dev/null 2>&1 || true
  "$wineserver_bin" -w >/dev/null 2>&1 || true
}

# Every thread's backtrace of the running Windows program with that name, for
# a program that hangs.
wine_backtrace() {
  local id
  id="$(printf 'info process\nquit\n' | "$wine_bin" winedbg 2>/dev/null | tr -d '\r' |
    sed -n "s/^[ =]*\([0-9a-f]\{8\}\) .*'$1'.*/\1/p" | head -n1)"
  [ -n "$id" ] || return 0
  printf 'attach 0x%s\nbt all\ndetach\nquit\n' "$id" | timeout 60 "$wine_bin" winedbg 2>&1 |
    sed -n "/in process 0*$id /,/^\$/p"
}

# %LOCALAPPDATA% of the prefix's user, as a Unix path.
wine_local_appdata() {
  local dir
  for dir in "$WINEPREFIX"/drive_c/users/*/AppData/Local; do
    [ "$(basename "$(dirname "$(dirname "$dir")")")" = Public ] && continue
    echo "$dir"
    return
  done
  wine_fail "the prefix has no user's AppData\\Local"
}

# Starts the Linux simulator (halvex-sim, path in HALVEX_SIM) with the given
# options and points COM7 at its pseudo-terminal. Sets sim_pid.
sim_pid=""
start_sim_on_com7() {
  local out="$1"; shift
  "$HALVEX_SIM" "$@" >"$out" 2>"$out.err" &
  sim_pid=$!
  local pty=""
  for _ in $(seq 200); do
    pty="$(head -n1 "$out" 2>/dev/null || true)"
    [ -n "$pty" ] && break
    sleep 0.05
  done
  [ -n "$pty" ] || wine_fail "halvex-sim gave no pseudo-terminal: $(cat "$out.err")"
  ln -sfn "$pty" "$WINEPREFIX/dosdevices/com7"
}

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
  rm -f "$WINEPREFIX/dosdevices/com7"
}

# A virtual X screen of the given size; sets DISPLAY and xvfb_pid.
xvfb_pid=""
start_xvfb() {
  local size="$1" display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
  [ -s "$display_file" ] || wine_fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$display_file")"
  rm -f "$display_file"
  wine_stop
  wine_start
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    wine_stop
    wine_start
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# Waits up to $2 seconds for a command to succeed.
wait_for() {
  local cmd="$1" seconds="$2" i
  for ((i = 0; i < seconds * 10; i++)); do
    if eval "$cmd"; then return 0; fi
    sleep 0.1
  done
  return 1
}
