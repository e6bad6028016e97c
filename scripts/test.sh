#!/usr/bin/env bash
# Builds the program and runs every test. Tests start the servers they
# talk to themselves, on 127.0.0.1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")

# The same libraries and windowless tests again, under the sanitizers.
bash scripts/sanitize.sh
