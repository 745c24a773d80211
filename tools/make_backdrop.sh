#!/usr/bin/env bash
# Draws the demo's 1280 x 720 details backdrop (a two-colour gradient of our own) as a baseline
# JPEG: bash tools/make_backdrop.sh assets/demo-backdrop.jpg
set -euo pipefail
ffmpeg -hide_banner -loglevel error -f lavfi \
  -i "gradients=s=1280x720:c0=0x10243e:c1=0x6b2a52:x0=0:y0=0:x1=1280:y1=720:nb_colors=2:seed=7,format=yuvj420p" \
  -frames:v 1 -q:v 5 -y "$1"
