#!/usr/bin/env bash
# Checks halvexctl's bash completion against a table of command lines: what
# each completes to, with a stand-in halvexctl whose `ports` output is fixed.
# Usage: packaging/linux/check-completion.sh COMPLETION-FILE
set -euo pipefail
completion="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/files"
cat >"$scratch/bin/halvexctl" <<'EOF'
#!/bin/sh
[ "$1" = ports ] || exit 2
echo "  /dev/ttyS0  |  n/a"
echo "* /tmp/halvex-sim-1/ttyACM-sim  |  Simulated CAN adapter"
echo "  --interface virtualcan --channel can0  |  Virtual CAN"
echo "  --interface socketcan --channel vcan7  |  Virtual"
echo "INFO: peakcan lists nothing" >&2
EOF
chmod +x "$scratch/bin/halvexctl"
export PATH="$scratch/bin:$PATH"
touch "$scratch/files/fan.yaml" "$scratch/files/fan-2.yaml" "$scratch/files/-odd.yaml"
cd "$scratch/files"

# shellcheck source=/dev/null
source "$completion"

failures=0
# complete WORDS... : the completions of the last word, sorted, one line.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _halvexctl
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
# expect WANTED WORDS...: WANTED is the whole sorted list, or "~X" for "holds X".
expect() {
  local wanted="$1" got
  shift
  got="$(complete_line "$@")"
  case "$wanted" in
    "~"*) [[ " $got " == *" ${wanted#\~} "* ]] && return ;;
    *) [ "$got" = "$wanted" ] && return ;;
  esac
  echo "check-completion: '$*' completes to '$got', expected '$wanted'" >&2
  failures=$((failures + 1))
}

expect "help ports read scan verify write" halvexctl ""
expect "scan" halvexctl sc
expect "read" halvexctl help re
expect "--no-keep" halvexctl read --no
expect "--seconds" halvexctl scan --se
expect "" halvexctl read --se
expect "" halvexctl write --out
expect "--output" halvexctl read --out
expect "--json" halvexctl ports --j
expect "" halvexctl ports --po
expect "" halvexctl scan --ad
expect "--address" halvexctl --ad
expect "" halvexctl help --
expect "help ports read scan verify write" halvexctl help ""
expect "--trace" halvexctl read --tr
expect "read" halvexctl re
expect "read" halvexctl --json re
expect "read" halvexctl -p /dev/ttyS0 re
expect "--port" halvexctl read --po
expect "--json" halvexctl verify --js
expect "~--output" halvexctl read --
expect "/tmp/halvex-sim-1/ttyACM-sim" halvexctl read --port /tmp/halvex-sim-1/tty
expect "~/dev/ttyS0" halvexctl read -p ""
expect "~/tmp/halvex-sim-1/ttyACM-sim" halvexctl read --port = ""
expect "--port=/tmp/halvex-sim-1/ttyACM-sim" halvexctl read --port=/tmp/halvex-sim-1/tty
expect "-p/tmp/halvex-sim-1/ttyACM-sim" halvexctl read -p/tmp/halvex-sim-1/tty
expect "-isocketcan" halvexctl read -isock
expect "~socketcan" halvexctl read -i ""
expect "~slcan" halvexctl read --interface ""
expect "virtual virtualcan" halvexctl read --interface = virt
expect "~virtualcan" halvexctl read --interface =
expect "can0" halvexctl read -i virtualcan -c ""
expect "~vcan7" halvexctl read --interface=socketcan --channel ""
expect "~can0" halvexctl read --interface = virtualcan --channel ""
expect "fan-2.yaml fan.yaml" halvexctl write fan
expect "fan-2.yaml fan.yaml" halvexctl verify -p /dev/ttyS0 fa
expect "~-" halvexctl write ""
expect "-odd.yaml" halvexctl write -- -o
expect "fan-2.yaml fan.yaml" halvexctl read -o fan
expect "--output=fan-2.yaml --output=fan.yaml" halvexctl read --output=fan
expect "" halvexctl read --timeout ""
expect "" halvexctl scan --seconds ""
expect "fan-2.yaml fan.yaml" halvexctl read --trace fan
expect "" halvexctl ports ""

if [ "$failures" -ne 0 ]; then
  echo "check-completion: $failures command lines complete otherwise" >&2
  exit 1
fi
echo "check-completion: every command line completes as expected"
