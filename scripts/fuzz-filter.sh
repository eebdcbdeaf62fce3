#!/usr/bin/env bash
# Fuzzes the filter's whole print job with libFuzzer (clang, ASan, UBSan).
#   scripts/fuzz-filter.sh [--no-build] [seconds]     default 600
# --no-build runs what the fuzz preset last built (test.sh builds it).
# The corpus grows in build/fuzz/corpus; a crash or hang is saved in
# build/fuzz/findings and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=yes
if [ "${1:-}" = --no-build ]; then build=no; shift; fi
seconds=${1:-600}

if [ "$build" = yes ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target fuzz_filter write_seeds -j "$(nproc)" >/dev/null
fi

work=build/fuzz
mkdir -p "$work/seeds" "$work/corpus" "$work/findings"
"$work/fuzz/filter/write_seeds" "$work/seeds"
cp tests/filter/fixtures/fuzz/* "$work/seeds/" 2>/dev/null || true

echo "fuzzing the filter for ${seconds}s (log: $work/fuzz.log)"
status=0
# -close_fd_mask=2: the job's messages to CUPS (a dozen lines a run) stay out
# of the log; libFuzzer and the sanitizers still report through their own copy.
"$work/fuzz/filter/fuzz_filter" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=2048 -artifact_prefix="$work/findings/" -print_final_stats=1 -close_fd_mask=2 \
  "$work/corpus" "$work/seeds" > "$work/fuzz.log" 2>&1 || status=$?
grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$work/fuzz.log" || true
if [ "$status" -ne 0 ]; then
  grep -E 'SUMMARY|Test unit written' "$work/fuzz.log" >&2 || tail -30 "$work/fuzz.log" >&2
  echo "fuzz: finding saved in $work/findings" >&2
fi
exit "$status"
