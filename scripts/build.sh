#!/usr/bin/env bash
# Configures and builds Sorvain into ./build; arguments go to the configure step
# (for example -DSORVAIN_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timed.sh
timed configure cmake -S . -B build $(generator_for build) -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
# The fuzz targets' clang tree first, on its own, so that its cost shows apart.
if cmake --build build --target help | grep -q sorvain_libfuzzers; then
  timed fuzz-build cmake --build build --target sorvain_libfuzzers -j"$(nproc)"
fi
timed build cmake --build build -j"$(nproc)"
