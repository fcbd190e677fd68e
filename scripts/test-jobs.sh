#!/usr/bin/env bash
# How many tests ctest runs at once here: four per processor, at least four
# and at most sixteen. On two cores the suite spends about three quarters of
# its time waiting (39 s of processor time in a 169 s run, two at a time).
cores="$(nproc)"
jobs=$((cores * 4))
[ "$jobs" -lt 4 ] && jobs=4
[ "$jobs" -gt 16 ] && jobs=16
echo "$jobs"
