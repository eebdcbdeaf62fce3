#!/usr/bin/env bash
# Renders sheet.ps as 8-bit grey at 600 dpi and dithers it with both of the
# printer application's matrices into docs/dither-matrices.png (1:1 dots:
# zoom in to see the patterns).
#   tools/dithersheet/make_sheet.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build --preset linux --target dither_sheet >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r600 -dDEVICEWIDTHPOINTS=288 -dDEVICEHEIGHTPOINTS=216 \
  -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile="$work/sheet.pgm" tools/dithersheet/sheet.ps
build/linux/tools/dithersheet/dither_sheet "$work/sheet.pgm" docs/dither-matrices.png
echo "wrote docs/dither-matrices.png"
