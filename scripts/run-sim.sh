#!/usr/bin/env bash
# Sets up, builds and runs Sorvain against the simulated instrument. Only the two programs are
# built, in build-run/ without tests, benchmarks, fuzz targets or the Python module, so that the
# first window comes quickly; scripts/test.sh builds the rest into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f build-run/CMakeCache.txt ] && generator=()
cmake -S . -B build-run "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVAIN_BUILD_TESTS=OFF -DSORVAIN_BUILD_BENCH=OFF -DSORVAIN_BUILD_FUZZ=OFF \
  -DSORVAIN_BUILD_PYTHON=OFF
cmake --build build-run --target sorvain sorvain-cli -j"$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build-run/src/gui/sorvain --simulate "$@"
fi
echo "No display: running sorvain-cli on the simulated instrument instead of the desktop program." >&2
build-run/src/cli/sorvain-cli --simulate info
exec build-run/src/cli/sorvain-cli --simulate capture --frames 1 "$@"
