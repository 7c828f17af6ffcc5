#!/usr/bin/env bash
# Grabs the screenshots of docs/screenshots on a virtual X server.
# Usage: scripts/screenshots.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target ScreenshotTour
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/gui/ScreenshotTour" "$here/docs/screenshots"
