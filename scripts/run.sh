#!/usr/bin/env bash
# Builds TulviTV and starts it; arguments are passed to the program (e.g. --demo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_TARGET=tulvitv bash "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/tulvitv" "$@"
