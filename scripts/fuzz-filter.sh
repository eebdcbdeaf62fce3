#!/usr/bin/env bash
# Fuzzes the filter's whole print job with libFuzzer (clang, ASan, UBSan).
#   scripts/fuzz-filter.sh [--no-build] [seconds]     default 600
# The same as scripts/fuzz.sh filter; findings in build/fuzz/findings.
exec "$(dirname "$0")/fuzz.sh" filter "$@"
