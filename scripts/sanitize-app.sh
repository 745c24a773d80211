#!/usr/bin/env bash
# Runs the program itself under the address and undefined-behaviour sanitizers, through the check
# harness (README: "Command line"): start screens opened and closed, the demo, signing in and out
# against the local test provider, a play and its stop, and starts and exits in a row. Any report
# of a sanitizer, a run that fails, or one that does not end fails the whole.
# Usage: scripts/sanitize-app.sh [--full] [--cycles N]
#   (default) the short run CI holds: a few screens, the demo, sign-in and sign-out, a play and its
#             stop, 20 start/exit cycles;
#   --full    every start screen, signed in and in the demo, and 300 start/exit cycles.
# The program is the clang build of scripts/fuzz.sh (FUZZ_BUILD_DIR, default build-fuzz), which
# makes the program beside the fuzz targets, so CI compiles it once. JOBS limits the build's
# parallel compiles. Each run's standard error is kept under $SANITIZE_APP_LOGS (default
# build-fuzz/sanitize-app) for the runs that failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
args=("$@")
full=0
cycles=20
while [ $# -gt 0 ]; do
  case $1 in
    --full) full=1; cycles=300 ;;
    --cycles) cycles=${2:?a number}; shift ;;
    *) echo "sanitize-app: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

if [ -z "${SANITIZE_APP_BUILT:-}" ]; then
  bash "$root/scripts/install-deps.sh"
  export CCACHE_BASEDIR=$root
  if [ ! -f "$build/build.ninja" ]; then
    # The same configuration as scripts/fuzz.sh.
    CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTULVITV_FUZZ=ON \
      -DCMAKE_CXX_FLAGS="-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L" >/dev/null
  fi
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tulvitv fake_provider
  export SANITIZE_APP_BUILT=1
fi
# One display for every run.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "${args[@]}"
fi

logs=${SANITIZE_APP_LOGS:-$build/sanitize-app}
rm -rf "$logs"
mkdir -p "$logs"
scratch=$(mktemp -d)
provider_pid=
cleanup() {
  if [ -n "$provider_pid" ]; then kill "$provider_pid" 2>/dev/null || true; wait "$provider_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Reports inside libraries that are not ours are listed, with why, in these files. A report ends
# the run at once (abort_on_error), and its text in the run's standard error fails the whole too.
asan="detect_leaks=1:abort_on_error=1:halt_on_error=1"
lsan="suppressions=$root/scripts/asan.supp:print_suppressions=0"
ubsan="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan.supp"
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
# The graphics driver is unloaded when the window closes, before the leak check at exit: its own
# leaks would then be reported from an unknown module, which no suppression can name. Loaded from
# the start, it stays to the end and asan.supp's line for it applies.
preload=
for driver in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do
  if [ -f "$driver" ]; then preload=$driver; fi
done

# The local test provider, on a free port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/fake_provider" --port "$port" --channels 40 --categories 4 --films 20 --series 4 --guide-days 1 \
  >"$logs/fake_provider.log" 2>&1 &
provider_pid=$!
server="http://127.0.0.1:$port"
for _ in $(seq 100); do
  if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; then break; fi
  sleep 0.1
done
signed_in="{\"account\":{\"server\":\"$server\",\"username\":\"user\",\"password\":\"pass\"}}"

failed=0
runs=0
# run NAME PROFILE [VAR=value ...] -- ARGS...: one check run in folders of its own (as the window
# tests give it, see tests/support/program.hpp), on PROFILE ("" for none, "keep" for the previous
# run's folder). The maker's services are set to nothing; the phone remote's scan stays on loopback.
home=
run() {
  local name=$1 profile=$2
  shift 2
  local extra=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do extra+=("$1"); shift; done
  shift
  if [ "$profile" != keep ]; then
    home=$(mktemp -d "$scratch/run.XXXXXX")
    if [ -n "$profile" ]; then printf '%s' "$profile" >"$home/data.json"; fi
  fi
  runs=$((runs + 1))
  local err="$logs/$name.err" status=0
  env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" LANG=C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home" KESTO_DATA="$home/data.json" \
    KESTO_UPDATE_URL="http://127.0.0.1:9/" KESTO_ANNOUNCE_URL="http://127.0.0.1:9/" KESTO_HANDOFF="http://127.0.0.1:9/" \
    KESTO_ICONS_URL= KESTO_LISTS_BASE= KESTO_SCHEDULE_URL= KESTO_CHANGELOG_URL= KESTO_SHARED_GUIDE= KESTO_GEO_URL= \
    KESTO_GEO='{}' KESTO_REMOTE_SWEEP=127.0.0 KESTO_CHECK_WORDS="$home/words.txt" \
    LD_PRELOAD="$preload" ASAN_SYMBOLIZER_PATH="$symbolizer" ASAN_OPTIONS="$asan" LSAN_OPTIONS="$lsan" UBSAN_OPTIONS="$ubsan" "${extra[@]}" \
    timeout -k 10 300 "$build/tulvitv" --screenshot "$home/shot.png" "$@" 2>"$err" >/dev/null || status=$?
  if [ "$status" -ne 0 ] || grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: ' "$err"; then
    failed=$((failed + 1))
    echo "sanitize-app: $name failed (status $status); its standard error:" >&2
    tail -n 60 "$err" >&2
    return 1
  fi
  rm -f "$err"
}
# expect WORDS: the last run's check words hold this line.
expect() {
  if ! grep -q -F -- "$1" "$home/words.txt" 2>/dev/null; then
    failed=$((failed + 1))
    echo "sanitize-app: the last run did not show \"$1\"" >&2
  fi
}

t0=$(date +%s)
if [ "$full" = 1 ]; then
  screens="login live guide catchup myrecordings movies series mytv search multiscreen recordings events settings
           appearance playback move updates troubleshooting tour firstrun announcements details series_details"
else
  screens="login live guide movies settings"
fi
# Start screens, signed in against the local provider and in the demo: each opens, loads what it
# shows, and closes.
for s in $screens; do
  run "screen-$s" "$signed_in" -- --screen "$s" --frames 30 --script "1:wait:idle" || true
  run "demo-$s" "" -- --demo --screen "$s" --frames 30 --script "1:wait:idle" || true
done
# Signing in on the sign-in screen (server, user, password, Enter), then signing out from Settings.
run sign-in "" -- --screen login --size 1360x820 --frames 80 \
  --script "10:type:$server 20:key:Enter 30:type:user 40:key:Enter 50:type:pass 60:key:Enter 61:gone:screen=Sign_In" || true
if ! grep -q '"username"' "$home/data.json" 2>/dev/null; then
  failed=$((failed + 1))
  echo "sanitize-app: the sign-in left no account in the profile" >&2
fi
# Settings' "Sign Out" entry, then its page's button, in the 1360 × 820 window.
run sign-out keep -- --screen settings --size 1360x820 --frames 20 \
  --script "5:click:87,655 6:until:Sign_out_of 10:click:398,221 11:until:screen=Sign_In" && expect "screen: Sign In"
# A play of the provider's live stream in the built-in player, then its stop.
run play-stop "$signed_in" -- --play "$server/live/user/pass/1.ts" --frames 60 \
  --script "1:until:picture= 2:key:Escape 3:gone:screen=Watching" || true
# Starts and exits in a row: the demo and a fresh profile, each closing at its third frame.
for i in $(seq "$cycles"); do
  if [ $((i % 2)) = 0 ]; then
    run "cycle-$i" "" -- --demo --frames 3 || true
  else
    run "cycle-$i" "$signed_in" -- --frames 3 || true
  fi
done
echo "sanitize-app: $runs runs, $failed failed, $(( $(date +%s) - t0 )) s"
[ "$failed" -eq 0 ]
