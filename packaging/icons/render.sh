#!/usr/bin/env bash
# Renders the icon's PNG sizes from purselog.svg (needs rsvg-convert from
# librsvg2-bin); the PNGs are kept in the repository beside the drawing.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 22 24 32 48 64 128 256; do
  mkdir -p "${s}x${s}"
  rsvg-convert -w "$s" -h "$s" purselog.svg -o "${s}x${s}/purselog.png"
done
