#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
cd "$build"
# One test more than the cores: a third of a test's time is spent waiting (for the program it
# started, a local server, a player), and on two cores two tests kept them only two-thirds busy.
jobs=$(( $(nproc) + 1 ))
# Window tests need a display: give the whole run a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$jobs" "$@"
fi
exec ctest --output-on-failure -j "$jobs" "$@"
