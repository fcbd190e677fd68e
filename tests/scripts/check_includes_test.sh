#!/usr/bin/env bash
# scripts/check-includes.sh on small trees that carry this checkout's rules:
# includes within the rules pass; an upward include, a widget header below the
# window and a directory without a row each fail and name the file and line.
# Then the checkout itself passes. Usage: check_includes_test.sh <source dir>
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
check="$source_dir/scripts/check-includes.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# tree_with <file> <line>: a fresh tree holding the rules and one file.
tree_with() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/docs" "$scratch/tree/src/core" "$scratch/tree/tools"
  cp "$source_dir/docs/ARCHITECTURE.md" "$scratch/tree/docs/"
  printf '#pragma once\n#include <string>\n#include "core/errors.hpp"\n#include "beside.hpp"\n' >"$scratch/tree/src/core/ok.hpp"
  mkdir -p "$(dirname "$scratch/tree/$1")"
  printf '#pragma once\n\n%s\n' "$2" >"$scratch/tree/$1"
}

# expect <passes|fails> <what the output must hold> <file> <include line>
expect() {
  local outcome=passes output
  tree_with "$3" "$4"
  output="$(bash "$check" "$scratch/tree" 2>&1)" || outcome=fails
  if [ "$outcome" != "$1" ] || ! grep -qF -- "$2" <<<"$output"; then
    echo "FAIL: $3 with '$4' $outcome (wanted $1 naming '$2'):" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
}

expect passes "clean" src/j1939/ecu.cpp '#include "can/bus/bus.hpp"'
expect passes "clean" tools/ctl/main.cpp '#include "console/logger.hpp"'
expect passes "clean" src/app/window/window.cpp '#include <QWidget>'
expect fails 'src/can/codec/slcan_codec.cpp:3: includes "can/bus/bus.hpp"' src/can/codec/slcan_codec.cpp \
  '#include "can/bus/bus.hpp"'
expect fails 'src/app/curve/curve_frame.cpp:3: includes "app/window/config_window.hpp"' src/app/curve/curve_frame.cpp \
  '#include "app/window/config_window.hpp"'
expect fails 'src/can/bus/bus.hpp:3: includes "j1939/name.hpp"' src/can/bus/bus.hpp '#include "j1939/name.hpp"'
expect fails 'src/protocol/record/codec.cpp:3: includes "app/window/config_window.hpp"' src/protocol/record/codec.cpp \
  '#include "app/window/config_window.hpp"'
expect fails 'src/console/logger.cpp:3: includes "app/log/log_file.hpp"' src/console/logger.cpp \
  '#include "app/log/log_file.hpp"'
expect fails 'src/core/log.cpp:3: includes "../app/logger.hpp"' src/core/log.cpp '#include "../app/logger.hpp"'
expect fails 'tools/sim/main.cpp:3: includes "console/port_list.hpp"' tools/sim/main.cpp \
  '#include "console/port_list.hpp"'
expect fails 'src/console/port_list.cpp:3: includes <QtWidgets/QComboBox>' src/console/port_list.cpp \
  '#include <QtWidgets/QComboBox>'
expect fails 'tools/ctl/main.cpp:3: includes <qcustomplot.h>' tools/ctl/main.cpp '#include <qcustomplot.h>'
expect fails 'src/can/plugins/x.cpp: its directory src/can/plugins has no row' src/can/plugins/x.cpp '#include "core/log.hpp"'

output="$(bash "$check" "$source_dir" 2>&1)" || { echo "FAIL: the checkout breaks its own rules:" >&2; echo "$output" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo "check_includes_test: every case as expected"
