#!/usr/bin/env bash
# Every place that names the kit's version names the project's version:
# --version of the filter, the decoder and the printer application, the PPD's
# FileVersion and the Debian changelog.
#   check_versions.sh VERSION FILTER VXDECODE PPD DEBIAN_CHANGELOG PRINTER_APP
set -euo pipefail
version=$1 filter=$2 vxdecode=$3 ppd=$4 changelog=$5 app=$6
failed=0

check() {  # what expected actual
  if [ "$2" = "$3" ]; then
    echo "ok: $1: $3"
  else
    echo "FAIL: $1: expected '$2', got '$3'"
    failed=1
  fi
}

for program in "$filter" "$vxdecode"; do
  name=$(basename "$program")
  err=$(mktemp)
  out=$("$program" --version 2>"$err") && status=0 || status=$?
  check "$name --version exit status" 0 "$status"
  check "$name --version output" "$name $version" "$out"
  check "$name --version standard error" "" "$(cat "$err")"
  rm -f "$err"
done

# PAPPL's --version prints the version alone.
out=$("$app" --version 2>&1) && status=0 || status=$?
check "vx3000-printer-app --version exit status" 0 "$status"
check "vx3000-printer-app --version output" "$version" "$out"

check "PPD FileVersion" "*FileVersion: \"$version\"" "$(grep '^\*FileVersion:' "$ppd")"
check "debian/changelog version" "$version" "$(dpkg-parsechangelog -l "$changelog" -S Version)"
exit $failed
