#!/usr/bin/env bash
# Checks every #include of src/ and tools/ against the include rules of
# docs/ARCHITECTURE.md (the table after the "include-rules" marker): a file
# may include, by path, only from the folders its own folder's row names (each
# folder is one library, so the rows are the libraries' dependencies), and Qt
# Widgets or QCustomPlot only where the row says so. A file beside it (no
# directory in the name) is always allowed. A directory without a row fails,
# so that a new layer gets its rules written down first.
# Usage: scripts/check-includes.sh [tree, default: this checkout]
set -euo pipefail
tree="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
rules_file="$tree/docs/ARCHITECTURE.md"
fail() { echo "check-includes: $*" >&2; exit 1; }
[ -f "$rules_file" ] || fail "no $rules_file"

# "dir|root root ...|yes/no" for each row of the table after the marker.
rules="$(awk '
  /<!-- include-rules -->/ { on = 1; next }
  on && /^\|/ {
    n = split($0, cell, "|")
    if (n < 4 || cell[2] !~ /`/) next
    dir = cell[2]; gsub(/[` ]/, "", dir)
    roots = cell[3]; gsub(/[`,]/, " ", roots); gsub(/  +/, " ", roots)
    widgets = cell[4]; gsub(/ /, "", widgets)
    print dir "|" roots "|" widgets
    next
  }
  on && !/^\|/ && NF > 0 { exit }
' "$rules_file")"
[ -n "$rules" ] || fail "no include rules after <!-- include-rules --> in $rules_file"

# Qt Widgets' class headers, as this machine's Qt installs them.
widget_headers=""
for dir in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  if [ -d "$dir" ]; then
    widget_headers="$(cd "$dir" && ls | grep -E '^Q[A-Za-z]+$' | tr '\n' ' ')"
    break
  fi
done

# One pass over every file: the rules' rows first, then each include.
problems="$(find "$tree/src" "$tree/tools" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.hpp.in' \) |
  sort | xargs awk -v tree="$tree/" -v rules="$rules" -v widget_headers=" $widget_headers " '
  BEGIN {
    n = split(rules, row, "\n")
    for (i = 1; i <= n; i++) {
      split(row[i], cell, "|")
      roots[cell[1]] = " " cell[2] " "
      widgets[cell[1]] = cell[3]
    }
  }
  FNR == 1 {
    rel = substr(FILENAME, length(tree) + 1)
    dir = rel
    sub(/\/[^\/]*$/, "", dir)
    if (!(dir in roots)) print rel ": its directory " dir " has no row in the include rules"
  }
  !(dir in roots) || !/^[ \t]*#[ \t]*include/ { next }
  match($0, /"[^"]+"/) {
    name = substr($0, RSTART + 1, RLENGTH - 2)
    if (index(name, "/") == 0) next
    root = name
    sub(/\/[^\/]*$/, "", root)
    if (index(roots[dir], " " root " ") == 0)
      print rel ":" FNR ": includes \"" name "\"; its layer may include" roots[dir]
    next
  }
  widgets[dir] != "yes" && match($0, /<[^>]+>/) {
    name = substr($0, RSTART + 1, RLENGTH - 2)
    if (name ~ /^QtWidgets\// || name == "qcustomplot.h" || index(widget_headers, " " name " ") > 0)
      print rel ":" FNR ": includes <" name ">; only a layer with widgets may"
  }
')"

if [ -n "$problems" ]; then
  printf '%s\n' "$problems" >&2
  fail "includes above break the layer rules of docs/ARCHITECTURE.md"
fi
echo "check-includes: clean"
