#!/usr/bin/env bash
# Checks the house style: every include within its layer's rules
# (scripts/check-includes.sh), every C++ file as clang-format leaves it, and
# clang-tidy clean on the program sources (src/, tools/; scripts/tidy.py
# checks again only what changed since a clean check). clang-tidy reads the
# compile commands of build/tidy, which this script configures (and never
# builds) with the default preset's flags but one unit per file.
# Usage: scripts/check-style.sh [--record]
#   --record  also write .ci/tidy-clean.txt when clang-tidy finds nothing:
#             commit it with the change, so that CI on a new machine checks
#             only the files that changed since
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build/tidy
record="${1:-}"

bash scripts/check-includes.sh

echo "check-style: clang-format"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror

echo "check-style: clang-tidy"
mkdir -p build
# Configuring generates the headers the sources include (the version).
cmake --preset default -B "$build_dir" -DHALVEX_UNITY=OFF >"$build_dir.configure.log" 2>&1 || {
  cat "$build_dir.configure.log" >&2
  exit 1
}
python3 scripts/tidy.py "$build_dir" "^$(pwd)/(src|tools)/.*\.cpp$" $record >"$build_dir/clang-tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build_dir/clang-tidy.log" >&2
  echo "check-style: clang-tidy found the problems above" >&2
  exit 1
}
grep '^tidy:' "$build_dir/clang-tidy.log"
echo "check-style: clean"
