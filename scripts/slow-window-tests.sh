#!/usr/bin/env bash
# Runs the window tests (every test of the test programs that start the program itself: a source
# of the area includes support/program.hpp or shot.hpp) as a slow machine runs them, several
# times in a row, and stops at the first run that fails.
# Every run's frames are slowed: KESTO_CHECK_SLOW_MS (200 ms by default) reaches every program a
# window test starts. With --cores N the whole run is pinned to the first N cores, and N busy
# loops (one a core) run beside it on the same cores.
#
#   bash scripts/slow-window-tests.sh [--runs N] [--slow MS] [--cores N] [--jobs J] [--no-build]
#                                     [-- more ctest arguments, e.g. -R WatchWindow]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=3 slow=200 cores="" jobs="" make=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --slow) slow=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-build) make=0; shift ;;
    --) shift; break ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[ "$make" = 1 ] && bash "$root/scripts/build.sh"
jobs=${jobs:-${cores:-$(nproc)}}

pin=()
loops=()
stop_loops() { for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_loops EXIT
if [ -n "$cores" ]; then
  set_cpus="0-$((cores - 1))"
  pin=(taskset -c "$set_cpus")
  for ((c = 0; c < cores; c++)); do
    taskset -c "$c" yes >/dev/null &
    loops+=("$!")
  done
fi

# The areas' ctest labels: tests/live -> "live", tests/api/pool -> "api_pool".
labels=$(grep -rlE 'support/(program|shot)\.hpp' "$root/tests" --include='*.cpp' --include='*.hpp' | grep -v "^$root/tests/support/" |
  sed "s|^$root/tests/||; s|/[^/]*\$||; s|/|_|g" | sort -u | paste -sd'|')

display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1920x1080x24")
cd "$build"
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s)
  status=0
  KESTO_CHECK_SLOW_MS=$slow "${pin[@]}" "${display[@]}" ctest -L "^($labels)\$" --output-on-failure -j "$jobs" "$@" || status=$?
  echo "slow window tests: run $i of $runs, ${slow} ms a frame${cores:+, $cores cores with $cores busy loops}," \
       "-j $jobs: $(( $(date +%s) - start )) s, exit $status"
  [ "$status" = 0 ] || exit "$status"
done
