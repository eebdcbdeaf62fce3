#!/usr/bin/env bash
# Builds everything and runs every test; ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

scripts/install-deps.sh linux windows package

# Native: the filter, the decoder, the platform-free Windows logic, the tests.
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
# The fuzz targets of the filter and the decoder (clang, ASan, UBSan); the
# linux tests run each for a minute.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_filter write_seeds fuzz_vxdecode write_stream_seeds
# Windows programs: both cross-builds; the linux tests run the x86-64 ones under Wine.
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
# The Windows download (32-bit StatusWatch, the win64 build's DriverSetup) and its x86-64 test twin.
cmake --build --preset win32 --target package >/dev/null
cmake --build --preset win64 --target package >/dev/null
# Every native test once more under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j "$jobs"

echo "=== native tests under AddressSanitizer and UndefinedBehaviorSanitizer ==="
ctest --preset linux-asan -j "$jobs"
echo "=== every test ==="
ctest --preset linux -j "$jobs"
