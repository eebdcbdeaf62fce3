#!/usr/bin/env bash
# cmake --install puts the filter and the PPD where CUPS looks for them,
# relative to the prefix.
#   check_install.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/lib/cups/filter/rastertovxlaser"
test -f "$prefix/share/cups/model/vx3000.ppd"
echo "installed into $prefix: lib/cups/filter/rastertovxlaser, share/cups/model/vx3000.ppd"
