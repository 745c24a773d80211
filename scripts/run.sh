#!/usr/bin/env bash
# Builds TulviTV and starts it; arguments are passed to the program (e.g. --demo). Without
# arguments a profile that knows no provider yet opens the offline demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_TARGET=tulvitv bash "$root/scripts/build.sh"
if [ $# -eq 0 ]; then set -- --demo-if-new; fi
exec "${BUILD_DIR:-$root/build}/tulvitv" "$@"
