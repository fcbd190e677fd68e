#!/usr/bin/env bash
# Builds the tool and opens the real window wired to the built-in simulated
# fan controller. Extra arguments go to halvex-demo (--sim-mode MODE, --port PATH).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
demo=build/default/tools/demo/halvex-demo
if [ ! -x "$demo" ]; then
  echo "halvex-demo was not built (it needs POSIX pseudo-terminals)" >&2
  exit 1
fi
exec "$demo" "$@"
