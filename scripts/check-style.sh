#!/usr/bin/env bash
# Checks the house style: every include within its layer's rules
# (scripts/check-includes.sh), every C++ file as clang-format leaves it, and
# clang-tidy clean on the program sources (src/, tools/). Needs a configured
# build directory for clang-tidy's compile commands (default: build/default).
# Usage: scripts/check-style.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/default}"

bash scripts/check-includes.sh

echo "check-style: clang-format"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror

echo "check-style: clang-tidy"
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "check-style: no $build_dir/compile_commands.json; configure that build first" >&2
  exit 1
fi
jobs=$(nproc)
# run-clang-tidy 14 has no warnings-as-errors switch: any warning fails.
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet "^$(pwd)/(src|tools)/.*\.cpp$" >"$build_dir/clang-tidy.log" 2>&1 || true
if grep -qE "(warning|error):" "$build_dir/clang-tidy.log"; then
  grep -E "(warning|error):" "$build_dir/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
  echo "check-style: clang-tidy found the problems above" >&2
  exit 1
fi
echo "check-style: clean"
