#!/usr/bin/env bash
# Runs a document through the real CUPS filter chain to a VX-3000 stream:
# cupsfilter, with the kit's PPD, makes the raster with CUPS's own filters and
# hands it to the built rastertovxlaser.
#   scripts/cupsfilter-vx.sh FILTER PPD DOCUMENT OUTPUT [-o name=value ...]
# The stream goes to OUTPUT; cupsfilter's log to OUTPUT.log.
set -euo pipefail

filter=$(readlink -f "$1"); ppd=$(readlink -f "$2"); document=$3; output=$4
shift 4
# A full path: a document named like an option stays a document.
case $document in /*) ;; *) document=$PWD/$document ;; esac

# cupsfilter finds filters in ServerBin: a private one holds CUPS's own
# filters and ours, so nothing is installed into the system.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/serverbin/filter"
for dir in /usr/lib/cups/*; do
  [ "$(basename "$dir")" = filter ] || ln -s "$dir" "$root/serverbin/"
done
for tool in /usr/lib/cups/filter/*; do ln -s "$tool" "$root/serverbin/filter/"; done
ln -sf "$filter" "$root/serverbin/filter/rastertovxlaser"
printf 'ServerBin %s\nDataDir /usr/share/cups\n' "$root/serverbin" > "$root/cups-files.conf"

# -e uses the PPD's own filter; printer/vx3000 is the PPD's final format.
cupsfilter -c "$root/cups-files.conf" -p "$ppd" -e -m printer/vx3000 "$@" "$document" \
  > "$output" 2> "$output.log"
