#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing TulviTV needs (zenity is
# the folder chooser that Settings › Playback › "Choose Folder" runs).
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config lld
  libimgui-dev libstb-dev libsdl2-dev libgl-dev
  libmpv-dev libmpv2
  libcurl4-openssl-dev
  nlohmann-json3-dev libsimdjson-dev
  libexpat1-dev zlib1g-dev
  libsodium-dev libargon2-dev
  libwebp-dev
  libqrcodegencpp-dev
  libicu-dev libfmt-dev
  clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
  xvfb xauth xdotool libgl1-mesa-dri mesa-utils ffmpeg tzdata zbar-tools
  fonts-dejavu-core
  zenity
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
