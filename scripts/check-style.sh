#!/usr/bin/env bash
# Checks the house style: every include within its layer's rules
# (scripts/check-includes.sh), every C++ file as clang-format leaves it, and
# clang-tidy clean on the program sources (src/, tools/; scripts/tidy.py
# checks again only what changed since a clean check). Needs a configured
# build directory for clang-tidy's compile commands (default: build/default).
# Usage: scripts/check-style.sh [build-dir] [--record]
#   --record  also write .ci/tidy-clean.txt when clang-tidy finds nothing:
#             commit it with the change, so that CI on a new machine checks
#             only the files that changed since
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/default}"
record="${2:-}"

bash scripts/check-includes.sh

echo "check-style: clang-format"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror

echo "check-style: clang-tidy"
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "check-style: no $build_dir/compile_commands.json; configure that build first" >&2
  exit 1
fi
python3 scripts/tidy.py "$build_dir" "^$(pwd)/(src|tools)/.*\.cpp$" $record >"$build_dir/clang-tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build_dir/clang-tidy.log" >&2
  echo "check-style: clang-tidy found the problems above" >&2
  exit 1
}
grep '^tidy:' "$build_dir/clang-tidy.log"
echo "check-style: clean"
