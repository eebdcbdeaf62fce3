#!/usr/bin/env bash
# The printer application against the CUPS filter chain on the same PDF:
# pages per minute and CPU per page (PDF in, VX-3000 stream out on a file
# device), and the server's memory after 1 and after 50 pages. Writes the
# "Printer application" section of docs/performance.md.
#   bench/printerapp/compare.sh [runs]     default 5
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}

scripts/install-deps.sh linux
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target rastertovxlaser vx3000-printer-app >/dev/null

app=$PWD/build/linux/printerapp/vx3000-printer-app
work=$(mktemp -d /tmp/vxbench-app-XXXXXX)
server=
stop_server() {
  if [ -n "$server" ]; then kill -KILL "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  server=
}
trap 'stop_server; rm -rf "$work"' EXIT

cat bench/filter/pages/text50-head.ps bench/filter/pages/text.ps > "$work/text50.ps"
ps2pdf bench/filter/pages/text.ps "$work/text1.pdf"
ps2pdf "$work/text50.ps" "$work/text50.pdf"
ps2pdf bench/filter/pages/photo.ps "$work/photo1.pdf"
pages_of() { case $1 in text50) echo 50 ;; *) echo 1 ;; esac; }

export TMPDIR=$work SNAP_COMMON=$work
start_server() {
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  rm -rf "$work/state" "$work/spool" "$work/out"; mkdir -p "$work/out"
  "$app" server -o server-port="$port" -o log-file="$work/app.log" -o log-level=warn \
    -o spool-directory="$work/spool" -o state-file="$work/state" >"$work/server.out" 2>&1 &
  server=$!
  for _ in $(seq 100); do [ -S "$work/vx3000-printer-app.sock" ] || [ -S "$work/vx3000-printer-app$(id -u).sock" ] && break; sleep 0.1; done
  "$app" add -d vx -m vx3000 -v "file://$work/out?ext=vx" >/dev/null
}
# CPU seconds of the server and the children it waited for (Ghostscript).
server_cpu() { awk '{ printf "%.3f", ($14 + $15 + $16 + $17) / 100 }' "/proc/$server/stat"; }
server_hwm() { awk '/VmHWM/ { print $2 }' "/proc/$server/status"; }
jobs_done() { "$app" jobs -d vx 2>/dev/null | grep -cE ' (completed|aborted|canceled) ' || true; }

# One job through the app: wall seconds and CPU seconds.
print_app() {
  local doc=$1 done_before cpu0 t0 t1 cpu1
  done_before=$(jobs_done)
  cpu0=$(server_cpu); t0=$(date +%s.%N)
  "$app" submit -d vx "$doc" >/dev/null
  while [ "$(jobs_done)" -le "$done_before" ]; do sleep 0.02; done
  t1=$(date +%s.%N); cpu1=$(server_cpu)
  awk -v t0="$t0" -v t1="$t1" -v c0="$cpu0" -v c1="$cpu1" 'BEGIN { printf "%.3f %.3f\n", t1 - t0, c1 - c0 }'
}
# One job through cupsfilter and our filter: wall and CPU seconds.
print_cups() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" scripts/cupsfilter-vx.sh build/linux/filter/rastertovxlaser \
    filter/vx3000.ppd "$1" "$work/cups.vx"
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=()
start_server
for doc in text1 photo1 text50; do
  n=$runs
  : > "$work/app.times"; : > "$work/cups.times"
  for _ in $(seq "$n"); do
    print_app "$work/$doc.pdf" >> "$work/app.times"
    print_cups "$work/$doc.pdf" >> "$work/cups.times"
  done
  p=$(pages_of "$doc")
  aw=$(cut -d' ' -f1 "$work/app.times" | median); ac=$(cut -d' ' -f2 "$work/app.times" | median)
  cw=$(cut -d' ' -f1 "$work/cups.times" | median); cc=$(cut -d' ' -f2 "$work/cups.times" | median)
  rows+=("$(awk -v d="$doc" -v p="$p" -v aw="$aw" -v ac="$ac" -v cw="$cw" -v cc="$cc" 'BEGIN {
    printf "| %s | %d | %.2f | %.0f | %.0f | %.2f | %.0f | %.0f |", d, p, aw, 60 * p / aw, 1000 * ac / p, cw, 60 * p / cw, 1000 * cc / p }')")
done
stop_server

# Memory: the server's peak after one 1-page job, and after 1, 2 and 3 jobs of 50 pages.
start_server
print_app "$work/text1.pdf" >/dev/null
hwm1=$(server_hwm)
mem=()
for k in 1 2 3; do
  print_app "$work/text50.pdf" >/dev/null
  mem+=("$(server_hwm)")
done
stop_server

section=$(cat <<TEXT
<!-- printer application: written by bench/printerapp/compare.sh -->
## Printer application

Measured by \`bench/printerapp/compare.sh\` on $(date -u +%Y-%m-%d), $(nproc) cores, $runs runs each, medians.

Method: the same PDF (the text page, the halftoned photo page and the 50-page
text job of \`bench/filter/pages/\`, made into PDF by \`ps2pdf\`) printed
- through the app: \`vx3000-printer-app submit\` to a private server whose
  printer has a \`file://\` device; wall time from submitting to the job's
  completion, CPU time of the server and the Ghostscript it runs;
- through CUPS's chain: \`scripts/cupsfilter-vx.sh\` (cupsfilter, pdftops /
  Ghostscript, our \`rastertovxlaser\`), wall and CPU time of the whole chain.

| document | pages | app s | app pages/min | app CPU ms/page | cupsfilter s | cupsfilter pages/min | cupsfilter CPU ms/page |
|---|---|---|---|---|---|---|---|
$(printf '%s\n' "${rows[@]}")

The engine prints about 30 A4 pages a minute.

Server memory (peak resident KiB, VmHWM): after one 1-page job $hwm1; after
one, two and three 50-page jobs ${mem[0]}, ${mem[1]}, ${mem[2]}. Ghostscript
runs as a child per job and is not counted in these figures.
TEXT
)
python3 - "$section" <<'PY'
import sys, re
path = "docs/performance.md"
text = open(path).read()
marker = "<!-- printer application: written by bench/printerapp/compare.sh -->"
if marker in text:
    text = text[:text.index(marker)].rstrip() + "\n"
open(path, "w").write(text.rstrip() + "\n\n" + sys.argv[1] + "\n")
PY
echo "wrote the printer application section of docs/performance.md"
