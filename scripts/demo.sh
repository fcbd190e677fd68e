#!/usr/bin/env bash
# Installs what the demo needs (the "demo" set), builds only the window,
# halvex-sim and halvex-demo (preset "demo": no tests, no benchmarks) and opens
# the real window wired to the built-in simulated fan controller. Extra
# arguments go to halvex-demo (--sim-mode MODE, --port PATH).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh demo
cmake --preset demo
cmake --build --preset demo
demo=build/demo/tools/demo/halvex-demo
if [ ! -x "$demo" ]; then
  echo "halvex-demo was not built (it needs POSIX pseudo-terminals)" >&2
  exit 1
fi
exec "$demo" "$@"
