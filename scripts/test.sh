#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite through CTest; arguments go to the configure
# step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timed.sh
timed setup bash scripts/setup.sh
bash scripts/build.sh "$@"
timed tests ctest --test-dir build --output-on-failure -j"$(nproc)"
