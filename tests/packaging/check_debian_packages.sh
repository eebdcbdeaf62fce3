#!/usr/bin/env bash
# The Debian packages as a user gets them: built from a copy of the source with
# dpkg-buildpackage, checked by lintian, unpacked (dpkg-deb -x) into a temporary
# root; a document is printed through a private CUPS scheduler with the unpacked
# filter and PPD, and the stream is decoded with the unpacked vxdecode; the printer
# application's tests run against the unpacked program.
# With CI set (a throwaway machine, as root) the packages are also installed with
# apt-get, CUPS's driver list must show the PPD, and a job is printed once more
# with the installed files.
#   check_debian_packages.sh SOURCE_DIR VERSION PRINT_VIA_QUEUE BACKEND DOCUMENT APP_TESTS
set -euo pipefail
source_dir=$1 version=$2 print_via_queue=$3 backend=$4 document=$5 app_tests=$6
work=$(mktemp -d /tmp/vxdeb-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
ok() { echo "ok: $*"; }

echo "=== dpkg-buildpackage -b -us -uc (in $work) ==="
mkdir "$work/src"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=./out --exclude='./obj-*' -cf - . |
  tar -C "$work/src" -xf -
if ! (cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=2" dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1); then
  tail -40 "$work/build.log"
  echo "FAIL: the packages do not build"
  exit 1
fi
changes=$work/vx3000-driver-kit_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes
[ -f "$changes" ] || { echo "FAIL: no $changes: is debian/changelog at $version?"; exit 1; }

echo "=== lintian --info --pedantic ==="
lintian --fail-on error,warning --info --pedantic "$changes" >"$work/lintian.log" 2>&1 && status=0 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ $status -eq 0 ] && ok "lintian: no error, no warning" || fail "lintian: errors or warnings"

# Each package's files and version; a package name and the paths it must hold.
declare -A expected=(
  [printer-driver-vx3000]="usr/lib/cups/filter/rastertovxlaser usr/share/ppd/vx3000/vx3000.ppd
    usr/share/man/man8/rastertovxlaser.8.gz usr/share/doc/printer-driver-vx3000/copyright
    usr/share/doc/printer-driver-vx3000/changelog.gz"
  [vx3000-tools]="usr/bin/vxdecode usr/share/man/man1/vxdecode.1.gz usr/share/doc/vx3000-tools/copyright
    usr/share/doc/vx3000-tools/changelog.gz"
  [vx3000-printer-app]="usr/sbin/vx3000-printer-app lib/systemd/system/vx3000-printer-app.service
    var/lib/vx3000-printer-app var/spool/vx3000-printer-app usr/share/man/man8/vx3000-printer-app.8.gz
    usr/share/doc/vx3000-printer-app/copyright"
)
root=$work/root
for package in "${!expected[@]}"; do
  deb=$work/${package}_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
  if [ ! -f "$deb" ]; then
    fail "$package: no $deb"
    continue
  fi
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] && ok "$package: version $version" ||
    fail "$package: version $(dpkg-deb -f "$deb" Version)"
  dpkg-deb -x "$deb" "$root"
  for path in ${expected[$package]}; do
    [ -e "$root/$path" ] && ok "$package: /$path" || fail "$package: /$path is missing"
  done
done
[ $failed -eq 0 ] || exit 1

filter=$root/usr/lib/cups/filter/rastertovxlaser ppd=$root/usr/share/ppd/vx3000/vx3000.ppd
vxdecode=$root/usr/bin/vxdecode
[ "$("$filter" --version)" = "rastertovxlaser $version" ] && ok "unpacked filter: --version" || fail "filter --version"
[ "$("$vxdecode" --version)" = "vxdecode $version" ] && ok "unpacked vxdecode: --version" || fail "vxdecode --version"

# Prints DOCUMENT with FILTER and PPD through a private cupsd; decodes with DECODER.
print_and_decode() {  # label filter ppd decoder
  local label=$1 stream=$work/$1.vx out
  if ! "$print_via_queue" "$2" "$3" "$backend" "$document" "$stream" -n 2 -o PrintDensity=4 -o PaperWeight=2 \
      >"$work/$label.log" 2>&1; then
    cat "$work/$label.log"; fail "$label: the job did not print"; return
  fi
  if ! out=$("$4" -o "$work/$label-page" "$stream"); then
    echo "$out"; fail "$label: the stream does not decode"; return
  fi
  echo "$out" | sed "s/^/  $label: /"
  # print_via_queue names the job's end as the scheduler reports it, then the page log.
  grep -q "^job vx3000-[0-9]*: completed" "$work/$label.log" && ok "$label: job completed" || fail "$label: job not completed"
  grep -q " total 2 " "$work/$label.log" && ok "$label: page log: 1 page x 2 copies" || fail "$label: page log"
  for setting in '^copies: 2 (check 0x[0-9A-F]* ok)$' '^density: 4$' '^paper weight: 2$'; do
    echo "$out" | grep -q "$setting" && ok "$label: $setting" || fail "$label: no '$setting' in the stream"
  done
  echo "$out" | grep -q "^page 1:" && ok "$label: a page with ink" || fail "$label: no page"
  [ -s "$work/$label-page-1.png" ] && ok "$label: page drawn" || fail "$label: no page picture"
}
echo "=== printing through a private cupsd with the unpacked filter and PPD ==="
print_and_decode unpacked "$filter" "$ppd" "$vxdecode"

# The printer application as packaged: its version, and its printing tests (every
# format, settings, ink in place, the filter's stream byte for byte) run against it.
run_app_tests() {  # label program
  local label=$1 program=$2
  [ "$("$program" --version)" = "$version" ] && ok "$label app: --version" || fail "$label app: --version"
  if VX_APP_UNDER_TEST=$program "$app_tests" --gtest_brief=1 \
      --gtest_filter='*AppFormats*:*AppMatchesFilter*' >"$work/$label-app.log" 2>&1; then
    ok "$label app: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$work/$label-app.log" | head -1)"
  else
    tail -30 "$work/$label-app.log"; fail "$label app: its printing tests fail"
  fi
}
echo "=== the printer application's printing tests against the unpacked program ==="
run_app_tests unpacked "$root/usr/sbin/vx3000-printer-app"

if [ -n "${CI:-}" ]; then
  echo "=== CI: apt-get install of the packages, then one job with the installed files ==="
  arch=$(dpkg-architecture -qDEB_HOST_ARCH)
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$work/printer-driver-vx3000_${version}_$arch.deb" \
      "$work/vx3000-tools_${version}_$arch.deb" "$work/vx3000-printer-app_${version}_$arch.deb" >"$work/apt.log" 2>&1; then
    ok "apt-get install"
    # CUPS's driver list (what lpinfo -m shows) must hold the installed PPD. The scheduler
    # runs cups-driverd as lp, which skips no folder for being group-writable (ppd/custom).
    cache=$(mktemp -d /tmp/vxdriverd-XXXXXX) && chown lp "$cache"
    CUPS_CACHEDIR=$cache setpriv --reuid=lp --regid=lp --clear-groups /usr/lib/cups/daemon/cups-driverd list 0 0 '' \
      >"$work/driver-list" 2>/dev/null || true
    rm -rf "$cache"
    if grep -aq "lsb/usr/vx3000/vx3000.ppd" "$work/driver-list"; then ok "lpinfo -m lists lsb/usr/vx3000/vx3000.ppd"
    else fail "CUPS's driver list lacks the installed PPD"; fi
    print_and_decode installed /usr/lib/cups/filter/rastertovxlaser /usr/share/ppd/vx3000/vx3000.ppd /usr/bin/vxdecode
    run_app_tests installed /usr/sbin/vx3000-printer-app
    # Leave the machine as the other tests expect it.
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq printer-driver-vx3000 vx3000-tools vx3000-printer-app >/dev/null 2>&1 ||
      fail "apt-get purge"
  else
    cat "$work/apt.log"; fail "apt-get install"
  fi
fi
exit $failed
