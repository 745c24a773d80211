#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 30). New inputs go to a scratch folder; the committed corpus under fuzz/corpus/ only
# seeds the run. Usage: scripts/fuzz.sh [seconds] [target ...]
# FUZZ_TIMEOUT (seconds, default 25) is the time-out of one input: only a real hang reaches it.
# Every saved input replays in about 0.1 s or less, but a loaded CI machine (sanitizers, other jobs)
# can stretch one input many times over, and a one-second limit then stopped targets falsely.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-30}
per_input=${FUZZ_TIMEOUT:-25}
shift || true
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR=$root
if [ ! -f "$build/build.ninja" ]; then
  # libstdc++ 12 offers std::expected only when the compiler reports C++20 concepts in full;
  # clang 16 implements what <expected> uses but reports an older value.
  CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTULVITV_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L"
fi
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for f in "$root"/fuzz/*.cpp; do
    n=$(basename "$f" .cpp)
    [ "$n" = replay_main ] || targets+=("$n")
  done
fi
# Only the fuzz programs: the tests of this build are scripts/sanitize.sh's to build.
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
# Each target runs on one core: up to FUZZ_JOBS (default: the cores) run side by side, each for the
# full time, and their reports print in the targets' order.
fuzz_one() {
  local t=$1 scratch
  scratch=$(mktemp -d)
  mkdir -p "$root/fuzz/corpus/$t"
  {
    echo "== fuzz_$t for ${secs}s"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 \
        "$build/fuzz_$t" -max_total_time="$secs" -timeout="$per_input" -rss_limit_mb=2048 \
        -artifact_prefix="$build/crash-$t-" -print_final_stats=1 \
        "$scratch" "$root/fuzz/corpus/$t" 2>"$build/fuzz-$t.log"; then
      echo "fuzz_$t FAILED (see $build/fuzz-$t.log and $build/crash-$t-*)"
      tail -30 "$build/fuzz-$t.log"
      rm -rf "$scratch"
      return 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)|^#[0-9]+.*DONE' "$build/fuzz-$t.log" | tail -3 || true
  } >"$build/fuzz-$t.report"
  rm -rf "$scratch"
}
status=0
side_by_side=${FUZZ_JOBS:-$(nproc)}
for ((at = 0; at < ${#targets[@]}; at += side_by_side)); do
  batch=("${targets[@]:at:side_by_side}")
  pids=()
  for t in "${batch[@]}"; do
    fuzz_one "$t" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$build/fuzz-${batch[$i]}.report"
  done
done
exit $status
