#!/usr/bin/env bash
# Fuzzes one of the kit's libFuzzer targets (clang, ASan, UBSan).
#   scripts/fuzz.sh filter|vxdecode [--no-build] [seconds]     default 600
# filter: the filter's whole print job on arbitrary raster;
# vxdecode: the decoder's stream parser on arbitrary streams (pictures off).
# --no-build runs what the fuzz preset last built (test.sh builds it).
# The corpus grows in build/fuzz/corpus (build/fuzz/vxdecode/corpus); a crash
# or hang is saved in the matching findings folder and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
shift || true
case "$target" in
  filter) work=build/fuzz; seeder=fuzz/filter/write_seeds; regressions=tests/filter/fixtures/fuzz ;;
  vxdecode) work=build/fuzz/vxdecode; seeder=fuzz/vxdecode/write_stream_seeds; regressions=tests/filter/fixtures/fuzz-vxdecode ;;
  *) echo "usage: scripts/fuzz.sh filter|vxdecode [--no-build] [seconds]" >&2; exit 2 ;;
esac
build=yes
if [ "${1:-}" = --no-build ]; then build=no; shift; fi
seconds=${1:-600}
fuzzer=build/fuzz/fuzz/$target/fuzz_$target

if [ "$build" = yes ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target "fuzz_$target" "$(basename "$seeder")" -j "$(nproc)" >/dev/null
fi

if [ "$build" = no ] && [ ! -x "$fuzzer" ]; then
  # 77: the test reports itself skipped.
  echo "skipped: $fuzzer is missing; build the fuzz preset first" \
       "(cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_$target $(basename "$seeder"))"
  exit 77
fi
mkdir -p "$work/seeds" "$work/corpus" "$work/findings"
"build/fuzz/$seeder" "$work/seeds"
cp "$regressions"/* "$work/seeds/" 2>/dev/null || true

echo "fuzzing $target for ${seconds}s (log: $work/fuzz.log)"
status=0
# -close_fd_mask=2: the job's messages to CUPS (a dozen lines a run) stay out
# of the log; libFuzzer and the sanitizers still report through their own copy.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=2048 -artifact_prefix="$work/findings/" -print_final_stats=1 -close_fd_mask=2 \
  "$work/corpus" "$work/seeds" > "$work/fuzz.log" 2>&1 || status=$?
grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$work/fuzz.log" || true
if [ "$status" -ne 0 ]; then
  grep -E 'SUMMARY|Test unit written' "$work/fuzz.log" >&2 || tail -30 "$work/fuzz.log" >&2
  echo "fuzz: finding saved in $work/findings" >&2
fi
exit "$status"
