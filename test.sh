#!/usr/bin/env bash
# Builds everything and runs every test; ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh linux

cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
ctest --preset linux -j "$(nproc)"
