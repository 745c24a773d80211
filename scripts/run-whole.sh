#!/usr/bin/env bash
# Runs test programs whole, each as one process with no filter, the way ctest does not (ctest
# starts a process per test): a flag, file, port or context that one test leaves behind then
# reaches the next. One line per program, its log in $BUILD_DIR/whole/NAME.log.
#
#   bash scripts/run-whole.sh [--shuffle] [tests_NAME ...]
#
# With no names, every build/tests_* program. --shuffle runs each in a random order, twice
# (--gtest_shuffle --gtest_repeat=2; the seed is in the log), which finds tests that need another
# to run first. Without a display it runs under xvfb-run. One program at a time: the window
# tests are heavy.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
extra=()
if [ "${1:-}" = "--shuffle" ]; then
  extra=(--gtest_shuffle --gtest_repeat=2)
  shift
fi
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$build"/tests_*; do
    [ -x "$f" ] && [ -f "$f" ] && names+=("$(basename "$f")")
  done
fi
logs=$build/whole
mkdir -p "$logs"
run=()
[ -z "${DISPLAY:-}" ] && run=(xvfb-run -a -s "-screen 0 1920x1080x24")

one() {
  local n=$1 log=$logs/$1.log start rc
  start=$(date +%s)
  TULVITV_SOURCE_DIR=$root "${run[@]}" "$build/$n" "${extra[@]}" >"$log" 2>&1
  rc=$?
  local failed skipped
  failed=$(grep -c '^\[  FAILED  \] .*(' "$log")
  skipped=$(grep -c '^\[  SKIPPED \] .*(' "$log")
  printf '%s: exit %d, %d failed, %d skipped, %d s\n' "$n" "$rc" "$failed" "$skipped" "$(($(date +%s) - start))"
  grep '^\[  \(FAILED  \|SKIPPED \)\] .*(' "$log" | sed 's/^/    /'
  [ "$rc" -eq 0 ]
}
bad=0
good=0
for n in "${names[@]}"; do
  if one "$n"; then good=$((good + 1)); else bad=$((bad + 1)); fi
done
echo "programs: $good passed, $bad failed"
[ "$bad" -eq 0 ]
