#!/usr/bin/env bash
# halvexctl.exe under Wine against the simulated controller behind COM7:
# the port list offers COM7; read, write of a changed file, verify of it and
# of the old one (a difference), with each acknowledgement style adapters use;
# CR LF line ends on standard output and error and in the file written;
# every run must end on its own with the documented status (a crash in the
# serial port's close path shows as a status above 8).
# Usage: scripts/windows-ctl-e2e.sh (from scripts/mingw-test.sh, with
# WINEPREFIX set up by wine_prefix_setup and HALVEX_SIM set).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-wine.sh

ctl="$WINDOWS_BUILD/halvexctl.exe"
[ -f "$ctl" ] || wine_fail "no $ctl"
scratch="$(mktemp -d)"
trap 'stop_sim; rm -rf "$scratch"' EXIT

# Runs halvexctl.exe with a bound; expects the given status. Commands on the
# bus keep a frame trace, shown when they fail. Under Wine the packets of a
# transfer now and then arrive late (once in a CI run: none of
# the 5 packets came within 750 ms; none in 400 reads here), so the transfer
# times out and the read fails, as it should. Such a run is tried once more;
# any other failure, or that one twice, fails the step.
run_ctl() {
  local expected="$1" name="$2"; shift 2
  local status attempt trace=()
  [ "$1" = ports ] || trace=(--trace "$(windows_path "$scratch/$name.trace")")
  for attempt in 1 2; do
    status=0
    timeout 120 "$wine_bin" "$ctl" "$@" "${trace[@]}" >"$scratch/$name.out" 2>"$scratch/$name.err" || status=$?
    [ "$status" -ne "$expected" ] || return 0
    echo "--- halvexctl.exe $* (attempt $attempt, status $status; standard error):" >&2
    tail -n 30 "$scratch/$name.err" >&2
    if [ -f "$scratch/$name.trace" ]; then
      echo "--- its frame trace:" >&2
      tail -n 30 "$scratch/$name.trace" >&2
    fi
    [ "$attempt" -eq 1 ] && [ "$status" -eq 4 ] && grep -q 'timed out after packet' "$scratch/$name.err" || break
    echo "windows-ctl-e2e: a transfer's packets came late; once more" >&2
  done
  wine_fail "halvexctl.exe $* ended with $status, not $expected"
}

# One line end on Windows, on standard output, standard error and in files
# alike: CR LF, once, on every line.
check_crlf() {
  [ -s "$1" ] || wine_fail "$2 is empty"
  if grep -q $'\r\r' "$1"; then wine_fail "$2 has a line that ends in CR CR LF"; fi
  if grep -q -v $'\r$' "$1"; then wine_fail "$2 has a line that ends in LF alone: $(grep -v -m1 $'\r$' "$1")"; fi
}

start_sim_on_com7 "$scratch/sim.out" --ack crz
run_ctl 0 ports ports
grep -q '^\*\? *COM7\b' "$scratch/ports.out" || grep -q 'COM7' "$scratch/ports.out" ||
  wine_fail "the port list does not offer COM7: $(cat "$scratch/ports.out")"
stop_sim

for ack in crz cr none; do
  start_sim_on_com7 "$scratch/sim-$ack.out" --ack "$ack"
  for round in 1 2 3; do
    run_ctl 0 "read-$ack-$round" read --port COM7
    grep -q '^format: halvex-config 1' "$scratch/read-$ack-$round.out" ||
      wine_fail "read ($ack) printed no configuration file"
    grep -q 'Configuration read successfully' "$scratch/read-$ack-$round.err" ||
      wine_fail "read ($ack) did not log its success"
  done
  stop_sim
done

# Write a changed file, then verify it; the original now differs.
start_sim_on_com7 "$scratch/sim-write.out" --ack crz
run_ctl 0 read-original read --port COM7 -o "$(windows_path "$scratch/original.yaml")"
check_crlf "$scratch/read-crz-1.out" "read > FILE"
check_crlf "$scratch/read-crz-1.err" "read's standard error"
check_crlf "$scratch/original.yaml" "read -o FILE"
grep -q '^control_relay_setting: DRIVE_POSITIVE' "$scratch/original.yaml" ||
  wine_fail "the controller did not start with the relay driving positive"
sed 's/^control_relay_setting: .*/control_relay_setting: DRIVE_NEGATIVE/' "$scratch/original.yaml" >"$scratch/changed.yaml"
sed -i 's/^\(control_analog_in_characteristic:.*\)$/\1/; s/- \[2500, 50\]/- [2500, 60]/' "$scratch/changed.yaml"
run_ctl 0 write write --port COM7 "$(windows_path "$scratch/changed.yaml")"
run_ctl 0 verify-changed verify --port COM7 "$(windows_path "$scratch/changed.yaml")"
run_ctl 7 verify-original verify --port COM7 "$(windows_path "$scratch/original.yaml")"
grep -q 'control_relay_setting' "$scratch/verify-original.out" ||
  wine_fail "verify did not name the changed setting: $(cat "$scratch/verify-original.out")"
stop_sim
echo "windows-ctl-e2e: ports, read (crz, cr, none; 3 each), write, verify through COM7 passed"
