#!/usr/bin/env bash
# Runs CUPS's ipp-everywhere.test against the printer application, with PWG
# raster samples of our own in place of the PWG's sample files, and writes
# the tally. Fails when a test fails that is not one of the known gaps of
# PAPPL 1.3.1 listed in ipp_everywhere_known_gaps.txt.
#   ipp_everywhere.sh APP SOURCE_DIR RESULT_FILE CAPTURE
# The printer is a network printer stand-in (CAPTURE, tools/vxsocketcapture):
# with a file device PAPPL 1.3.1 closes the device at the end of every job,
# also under another job of the printer that it runs at the same time.
set -euo pipefail
app=$1 source_dir=$2 result=$3 capture=$4
work=$(mktemp -d /tmp/vxippeve-XXXXXX)
server= printer=
cleanup() {
  [ -n "$server" ] && kill -KILL "$server" 2>/dev/null || true
  [ -n "$printer" ] && kill -KILL "$printer" 2>/dev/null || true
  [ -n "${VX_KEEP_APP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export TMPDIR=$work SNAP_COMMON=$work
"$app" server -o server-port="$port" -o log-file="$work/app.log" -o log-level=info \
  -o spool-directory="$work/spool" -o state-file="$work/app.state" > "$work/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do [ -S "$work/vx3000-printer-app.sock" ] || [ -S "$work/vx3000-printer-app$(id -u).sock" ] && break; sleep 0.1; done
mkdir -p "$work/out"
"$capture" "$work/out" --port-file "$work/printer.port" > /dev/null 2>&1 &
printer=$!
for _ in $(seq 100); do [ -s "$work/printer.port" ] && break; sleep 0.1; done
"$app" add -d vx -m vx3000 -v "socket://127.0.0.1:$(cat "$work/printer.port")"

# The sample documents, rendered by Ghostscript from the kit's sample page.
samples=$work/tests
mkdir -p "$samples/pwg-raster-samples-600dpi/black-1" "$samples/pwg-raster-samples-600dpi/sgray-8"
render() {  # name type width-points height-points
  local name=$1 type=$2 w=$3 h=$4 args
  case $type in
    black-1) args=(-dcupsColorSpace=3 -dcupsBitsPerColor=1) ;;
    sgray-8) args=(-dcupsColorSpace=18 -dcupsBitsPerColor=8) ;;
  esac
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -r600 "${args[@]}" \
    -dDEVICEWIDTHPOINTS="$w" -dDEVICEHEIGHTPOINTS="$h" -dFIXEDMEDIA -dPSFitPage \
    -sOutputFile="$samples/pwg-raster-samples-600dpi/$type/$name-$type-600dpi.pwg" \
    "$source_dir/samples/sample-page.ps" "${@:5}"
}
for type in black-1 sgray-8; do
  render color.jpg-4x6 "$type" 288 432
  render gray.jpg-4x6 "$type" 288 432
  render onepage-a4 "$type" 595.28 841.89
  render onepage-letter "$type" 612 792
  render document-a4 "$type" 595.28 841.89 "$source_dir/samples/sample-page.ps"
  render document-letter "$type" 612 792 "$source_dir/samples/sample-page.ps"
done
# ipptool wants every FILE named in the suite to exist even where the test is
# skipped: the resolutions and colour spaces the printer does not offer get
# empty stand-ins (their tests are skipped by the printer's own attributes).
grep -ohE 'FILE pwg-raster-samples[^ ]+' /usr/share/cups/ipptool/ipp-everywhere.test | sed 's/^FILE //' | sort -u |
while read -r file; do
  mkdir -p "$samples/$(dirname "$file")"
  [ -e "$samples/$file" ] || : > "$samples/$file"
done
cp /usr/share/cups/ipptool/ipp-everywhere.test /usr/share/cups/ipptool/ipp-2.0.test \
   /usr/share/cups/ipptool/ipp-1.1.test "$samples/"
ps2pdf "$source_dir/samples/sample-page.ps" "$samples/sample.pdf"
# The documents CUPS's IPP/1.1 and 2.0 tests print.
cp "$samples/sample.pdf" "$samples/document-a4.pdf"
cp "$samples/sample.pdf" "$samples/document-letter.pdf"
cp "$source_dir/samples/sample-page.ps" "$samples/document-a4.ps"
cp "$source_dir/samples/sample-page.ps" "$samples/document-letter.ps"
convert -size 1200x1800 gradient:white-black "$samples/gray.jpg"
convert -size 1200x1800 gradient:yellow-blue "$samples/color.jpg"

cd "$samples"
set +e
timeout 900 ipptool -I -t -T 60 -f sample.pdf "ipp://localhost:$port/ipp/print/vx" ipp-everywhere.test > "$work/ipptool.txt" 2>&1
set -e
passed=$(grep -c '\[PASS\]' "$work/ipptool.txt" || true)
failed=$(grep -c '\[FAIL\]' "$work/ipptool.txt" || true)
skipped=$(grep -c '\[SKIP\]' "$work/ipptool.txt" || true)
{
  echo "ipp-everywhere.test against vx3000-printer-app: $passed passed, $failed failed, $skipped skipped"
  echo
  grep -E '^\s+.*\[(PASS|FAIL|SKIP)\]|EXPECTED|GOT' "$work/ipptool.txt"
} > "$result"
cat "$result"

status=0
while IFS= read -r line; do
  name=$(sed -E 's/^\s+//; s/\s+\[FAIL\]$//' <<<"$line")
  if ! grep -qxF "$name" "$source_dir/tests/printerapp/ipp_everywhere_known_gaps.txt"; then
    echo "unexpected failure: $name" >&2
    status=1
  fi
done < <(grep '\[FAIL\]' "$work/ipptool.txt")
[ "$passed" -gt 0 ] || status=1
if [ $status -ne 0 ]; then
  echo "--- the server's output:" >&2
  tail -40 "$work/server.out" >&2
  kill -0 "$server" 2>/dev/null || echo "--- the server is no longer running" >&2
fi
exit $status
