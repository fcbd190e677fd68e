#!/usr/bin/env bash
# Test names are the same on every run and say what each case is: a name or
# parameter printed from a case's bytes (a heap address among them) changes
# from one build or run to the next, which breaks reruns by name and the
# comparison of two runs' results; a case numbered by its place in its table
# says nothing and changes when a case is added before it.
# Usage: tests/scripts/test_names_test.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: test_names_test.sh BUILD_DIR}
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# ctest lists what the test programs reported when they were built.
if ! ctest --test-dir "$build" -N > "$work/ctest_list"; then
    echo "ctest -N failed in $build" >&2
    exit 1
fi
if grep -E -e '-byte object <' -e '0x[0-9A-Fa-f]{6,}' "$work/ctest_list" > "$work/dumps"; then
    echo "Test names or parameters printed as bytes or addresses (give the case a name and a PrintTo):" >&2
    sed 's/^/  /' "$work/dumps" >&2
    failed=1
fi

# A table without a name generator numbers its cases: "/0", "/1", ...
if grep -E 'Test +#[0-9]+: [^ ]+/[0-9]+( |$)' "$work/ctest_list" > "$work/numbered"; then
    echo "Cases named only by their place in the table (give the table a name generator):" >&2
    sed 's/^/  /' "$work/numbered" >&2
    failed=1
fi

# Each program lists its cases twice: in two processes, anything made from an
# address or from uninitialised bytes differs.
ctest --test-dir "$build" -N -V | sed -n 's/^[0-9]*: Test command: \([^ ]*\) "--gtest_filter=.*/\1/p' | sort -u \
    > "$work/programs"
if [ ! -s "$work/programs" ]; then
    echo "no test programs found in $build" >&2
    exit 1
fi
while read -r program; do
    name=$(basename "$program")
    if ! "$program" --gtest_list_tests > "$work/$name.1" 2>/dev/null ||
        ! "$program" --gtest_list_tests > "$work/$name.2" 2>/dev/null; then
        echo "$program: --gtest_list_tests failed" >&2
        failed=1
        continue
    fi
    if ! diff -u "$work/$name.1" "$work/$name.2" > "$work/$name.diff"; then
        echo "$name lists other names on a second run:" >&2
        sed 's/^/  /' "$work/$name.diff" >&2
        failed=1
    fi
    if grep -E -e '-byte object <' -e '0x[0-9A-Fa-f]{6,}' "$work/$name.1" > "$work/$name.dumps"; then
        echo "$name prints cases as bytes or addresses:" >&2
        sed 's/^/  /' "$work/$name.dumps" >&2
        failed=1
    fi
done < "$work/programs"

if [ "$failed" -eq 0 ]; then
    echo "test names are stable and readable in $(wc -l < "$work/programs") programs"
fi
exit "$failed"
