#!/usr/bin/env bash
# Builds the .deb from the default preset's build and checks it: its name and
# contents, its dependencies, lintian without any error or warning (nor a
# hardening tag), the manual pages (man --warnings), the changelogs' version,
# halvexctl's bash completion, the desktop entry and AppStream metainfo, that
# no program holds a path of the build machine, and that the program
# unpacked into a scratch root starts on a virtual X screen and shows its logo
# (screenshot kept as screenshots/installed.png). Run after the default build.
# Usage: scripts/package-check.sh [build dir, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
build_dir="$(cd "${1:-build/default}" && pwd)"
arch="$(dpkg --print-architecture)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
deb="$build_dir/halvex_${version}_${arch}.deb"
fail() { echo "package-check: $*" >&2; exit 1; }

rm -f "$deb"
(cd "$build_dir" && cpack -G DEB >/dev/null)
[ -f "$deb" ] || fail "cpack made no $(basename "$deb")"

scratch="$(mktemp -d)"
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

programs=(halvex halvexctl halvex-sim halvex-demo)
for path in usr/share/halvex/assets/brelm_logo_yellow.png \
  usr/share/halvex/assets/brelm_icon_b_w_outline.png usr/share/applications/com.brelm.Halvex.desktop \
  usr/share/metainfo/com.brelm.Halvex.metainfo.xml usr/share/doc/halvex/copyright \
  usr/share/doc/halvex/changelog.gz usr/share/bash-completion/completions/halvexctl; do
  [ -e "$root/$path" ] || fail "missing /$path"
done
for program in "${programs[@]}"; do
  [ -x "$root/usr/bin/$program" ] || fail "missing /usr/bin/$program"
  [ -e "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
done
"$root/usr/bin/halvexctl" --version | grep -qx "halvexctl $(dpkg-deb -f "$deb" Version)" ||
  fail "halvexctl --version does not give the package's version"
for program in halvex-sim halvex-demo; do
  "$root/usr/bin/$program" --help >/dev/null || fail "$program --help failed"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/halvex.png"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $size px missing or of the wrong size"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libqt6widgets6 libqt6serialport6; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
desktop-file-validate "$root/usr/share/applications/com.brelm.Halvex.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.brelm.Halvex.metainfo.xml"
for program in "${programs[@]}"; do
  if strings "$root/usr/bin/$program" | grep -F -e "$build_dir" -e "$source_dir"; then
    fail "the packaged $program holds a path of the build machine"
  fi
done

check_manual_page() {
  local warnings
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man --warnings -l $1: $warnings"
}
for page in packaging/man/*.1 "$root"/usr/share/man/man1/*.1.gz; do
  check_manual_page "$page"
done

version="$(dpkg-deb -f "$deb" Version)"
latest_entry="$(gzip -dc "$root/usr/share/doc/halvex/changelog.gz" | sed -n 1p)"
grep -q "^halvex ($version) " <<<"$latest_entry" ||
  fail "the Debian changelog's latest entry is not version $version"
grep -q "^## $version " CHANGELOG.md || fail "CHANGELOG.md has no section for version $version"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/com.brelm.Halvex.metainfo.xml" ||
  fail "the AppStream metainfo names no release $version"

bash packaging/linux/check-completion.sh "$root/usr/share/bash-completion/completions/halvexctl"

# Debian's package checker: every error and warning fails, and so does any
# hardening tag (fortified functions and bind-now are only "info" tags).
lintian_log="$scratch/lintian.log"
lintian_status=0
lintian --display-info --tag-display-limit 0 "$deb" >"$lintian_log" 2>&1 || lintian_status=$?
cat "$lintian_log"
# 2 means it found an error; anything else but 0 means it did not finish.
[ "$lintian_status" -eq 0 ] || [ "$lintian_status" -eq 2 ] || fail "lintian ended with status $lintian_status"
if grep -E "^(E|W): |^[A-Z]: .*hardening-" "$lintian_log" >/dev/null; then
  fail "lintian found the errors or warnings above"
fi
grep -qE "^[A-Z]: " "$lintian_log" || echo "package-check: lintian found nothing"
if command -v hardening-check >/dev/null; then
  for program in "${programs[@]}"; do
    hardening-check --quiet "$root/usr/bin/$program" || fail "hardening-check: $program"
  done
fi

# The unpacked program, away from the build tree, with a home of its own.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share"
mkdir -p "$HOME"
display_file="$scratch/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$display_file")"
"$root/usr/bin/halvex" >"$scratch/console.log" 2>&1 &
app_pid=$!

# The logo is the one large area in the brand colour: at this screen size it
# has about 15000 such pixels, the group title and the footer about 500.
mkdir -p screenshots
shot=screenshots/installed.png
brand_pixels=0
for _ in $(seq 100); do
  if xwininfo -name "Halvex v$version" 2>/dev/null | grep -q IsViewable; then
    import -window root "$shot"
    brand_pixels="$(convert "$shot" -fuzz 8% -fill black +opaque '#fdca0a' -fill white -opaque '#fdca0a' \
      -colorspace gray -format '%[fx:int(mean*w*h)]' info:)"
    [ "$brand_pixels" -gt 5000 ] && break
  fi
  kill -0 "$app_pid" 2>/dev/null || { cat "$scratch/console.log" >&2; fail "the installed program ended"; }
  sleep 0.2
done
[ "$brand_pixels" -gt 5000 ] || fail "no logo on the screen ($brand_pixels brand-coloured pixels), see $shot"
echo "package-check: the installed program shows its logo ($brand_pixels brand-coloured pixels), screenshot $shot"

# START with no adapter ("N/A") logs an error, which must reach the log file.
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --name "Halvex v$version" | head -n1)")"
xdotool mousemove $((X + 665)) $((Y + 65)) click 1
log_file="$XDG_DATA_HOME/halvex/logs/halvex.log"
for _ in $(seq 100); do
  [ -s "$log_file" ] && break
  sleep 0.1
done
[ -s "$log_file" ] || fail "the installed program wrote no $log_file"
echo "package-check: log file written: $(tail -n1 "$log_file")"
echo "package-check: $(basename "$deb") ok"
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
