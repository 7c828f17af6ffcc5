#!/usr/bin/env bash
# Renders the PNG sizes of the hicolor theme from the scalable icon (needs rsvg-convert, from
# librsvg2-bin). Run after changing the SVG and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")/hicolor"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" scalable/apps/org.sorvain.Sorvain.svg \
    -o "${size}x${size}/apps/org.sorvain.Sorvain.png"
done
