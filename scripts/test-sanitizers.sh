#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-sanitize
# and runs it; the first report of either ends the test that made it. -O1 with line tables only
# (-g1): the reports keep file and line, at a good part less compile time than -O2 -g. Arguments
# go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timed.sh
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
timed sanitize-configure cmake -S . -B build-sanitize $(generator_for build-sanitize) \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DSORVAIN_BUILD_BENCH=OFF -DSORVAIN_BUILD_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$flags" "$@"
timed sanitize-build cmake --build build-sanitize -j"$(nproc)"
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
timed sanitize-tests ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
