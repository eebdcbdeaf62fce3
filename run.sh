#!/usr/bin/env bash
# Prints a document through the real CUPS filter chain to a VX-3000 stream,
# then shows what the printer will print.
#   ./run.sh [--queue] [document] [-o name=value ...]
# Without a document, prints the kit's sample page. Results go to out/.
# --queue prints through a private CUPS scheduler with a VX-3000 queue
# (lpadmin, lp) instead of cupsfilter; --app prints through the VX-3000
# printer application (options then are IPP ones: -o media=iso_a5_148x210mm).
set -euo pipefail
cd "$(dirname "$0")"

queue=no
app=no
if [ "${1:-}" = --queue ]; then queue=yes; shift; fi
if [ "${1:-}" = --app ]; then app=yes; shift; fi
document=samples/sample-page.ps
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  document=$1
  shift
fi
[ -r "$document" ] || { echo "run.sh: cannot read $document" >&2; exit 1; }

# Runs share out/: one at a time, or they would report each other's pages.
mkdir -p out
exec 9>out/.run.lock
if ! flock -n 9; then
  echo "run.sh: another ./run.sh is writing into out/; run again when it has finished" >&2
  exit 1
fi

scripts/install-deps.sh linux
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target rastertovxlaser vxdecode print_via_queue vx3000-printer-app >/dev/null

name=$(basename "${document%.*}")
stream=out/$name.vx
if [ "$app" = yes ]; then
  scripts/print-via-app.sh build/linux/printerapp/vx3000-printer-app "$(readlink -f "$document")" "$stream" "$@"
elif [ "$queue" = yes ]; then
  build/linux/tools/cupsqueue/print_via_queue build/linux/filter/rastertovxlaser filter/vx3000.ppd \
    tools/cupsqueue/vxcapture "$(readlink -f "$document")" "$stream" "$@"
elif ! scripts/cupsfilter-vx.sh build/linux/filter/rastertovxlaser filter/vx3000.ppd "$document" "$stream" "$@"; then
  echo "run.sh: the filter chain failed; its log:" >&2
  grep -E '^(ERROR|WARN)' "$stream.log" >&2 || tail -20 "$stream.log" >&2
  exit 1
fi
rm -f out/"$name"-page-*.png
build/linux/tools/vxdecode/vxdecode -o "out/$name-page" "$stream"
echo
echo "stream:   $stream ($(stat -c %s "$stream") bytes)"
shopt -s nullglob
pictures=(out/"$name"-page-*.png)
echo "pictures: ${pictures[*]:-none}"
[ "$queue" = yes ] || echo "log:      $stream.log"
