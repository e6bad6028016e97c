#!/usr/bin/env bash
# Builds the libraries and the tests that open no window with AddressSanitizer
# and UndefinedBehaviorSanitizer into build-sanitize/ and runs those tests.
# Any sanitizer report ends the test it happens in and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=ON -DPW_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs" --target pw_sanitized
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-sanitize
ctest --output-on-failure -j"$jobs" -R "$(cat sanitized-tests.regex)"
