#!/usr/bin/env bash
# cupstestppd on the kit's PPD, with the built filter where CUPS looks for it.
#   check_ppd.sh PPD FILTER
set -euo pipefail
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/usr/lib/cups/filter"
ln -s "$(readlink -f "$2")" "$root/usr/lib/cups/filter/rastertovxlaser"
cupstestppd -R "$root" "$1"
