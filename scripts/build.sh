#!/usr/bin/env bash
# Configures and builds Sorvain into ./build; arguments go to the configure step
# (for example -DSORVAIN_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"
