#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG; run after editing the SVG
# and commit the results. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" sortelka.svg -o "${size}x${size}/sortelka.png"
done
