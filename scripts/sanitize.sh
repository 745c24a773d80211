#!/usr/bin/env bash
# Builds the tests under a sanitizer and runs them. Usage:
#   scripts/sanitize.sh asan|tsan|fuzz [ctest label pattern] [build target ...]
# Labels are the test folders' names (store, api, api_pool, piccache, …) and "replay" for the fuzz
# corpora. "fuzz" is the clang build of scripts/fuzz.sh (address and undefined-behaviour
# sanitizers), which builds the services' tests beside the fuzz targets: CI runs both from it.
# With a label pattern and no build targets, only the test programs of the matching labels are
# built. JOBS (default: all cores) limits parallel compiles and tests on a shared machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?asan, tsan or fuzz}
pattern=${2:-.}
shift $(( $# >= 2 ? 2 : $# ))
bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR=$root
build=$root/build-$kind
if [ "$kind" = fuzz ]; then build=${FUZZ_BUILD_DIR:-$build}; fi
if [ ! -f "$build/build.ninja" ]; then
  if [ "$kind" = fuzz ]; then
    # The same configuration as scripts/fuzz.sh.
    CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTULVITV_FUZZ=ON \
      -DCMAKE_CXX_FLAGS="-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L" >/dev/null
  else
    cmake --preset "$kind" -S "$root" >/dev/null
  fi
fi
targets=("$@")
if [ "${#targets[@]}" -eq 0 ] && [ "$pattern" != . ]; then
  # Only the programs whose tests carry a chosen label: tests_<area> has the label <area>, the
  # replay_<target> programs the label "replay".
  while IFS= read -r t; do
    label=${t#tests_}
    if [[ $t == replay_* ]]; then label=replay; fi
    if [[ $label =~ $pattern ]]; then targets+=("$t"); fi
  done < <(ninja -C "$build" -t targets all | sed -n -E 's/^((tests|replay)_[a-z0-9_]+): CXX_EXECUTABLE_LINKER.*/\1/p')
  if [ "${#targets[@]}" -eq 0 ]; then
    echo "sanitize: no test program has a label matching $pattern" >&2
    exit 1
  fi
fi
if [ "${#targets[@]}" -gt 0 ]; then
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$build" -j "${JOBS:-$(nproc)}"
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# Reports inside libraries that are not ours are listed, with why, in these files.
export LSAN_OPTIONS=suppressions=$root/scripts/asan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan.supp
# Reports inside Mesa and the test server library are theirs (listed in the file).
export TSAN_OPTIONS=halt_on_error=1:suppressions=$root/scripts/tsan.supp
cd "$build"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a ctest --output-on-failure -j "${JOBS:-$(nproc)}" -L "$pattern"
fi
exec ctest --output-on-failure -j "${JOBS:-$(nproc)}" -L "$pattern"
