#!/usr/bin/env bash
# Sets up, builds and runs Sorvain against the simulated instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -x build/src/gui/sorvain ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/gui/sorvain --simulate "$@"
fi
echo "No display: running sorvain-cli on the simulated instrument instead of the desktop program." >&2
build/src/cli/sorvain-cli --simulate info
exec build/src/cli/sorvain-cli --simulate capture --frames 1 "$@"
