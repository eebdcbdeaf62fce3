#!/usr/bin/env bash
# Installs the Debian 12 packages the kit needs, only those that are missing.
#   scripts/install-deps.sh [linux] [windows] [package]
set -euo pipefail

linux_packages=(
  cmake g++ make pkg-config clang libclang-rt-14-dev strace
  libgtest-dev googletest libgmock-dev libbenchmark-dev libpng-dev
  libcups2-dev cups cups-client cups-filters cups-ppdc ghostscript
  imagemagick poppler-utils valgrind
  libpappl-dev cups-ipp-utils curl
)
windows_packages=(
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb x11-utils imagemagick fonts-wqy-microhei locales python3
)

# Building the Debian packages and checking them.
package_packages=(debhelper dpkg-dev lintian fakeroot)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(linux)
wanted=()
for group in "${groups[@]}"; do
  case "$group" in
    linux) wanted+=("${linux_packages[@]}") ;;
    windows) wanted+=("${windows_packages[@]}") ;;
    package) wanted+=("${package_packages[@]}") ;;
    *) echo "install-deps: unknown group $group" >&2; exit 1 ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine shows the Chinese texts with code page 936 only under a generated zh_CN.UTF-8 locale.
if [[ " ${groups[*]} " == *" windows "* ]] && ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  echo "Generating the zh_CN.UTF-8 locale"
  "${sudo[@]}" sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo[@]}" locale-gen >/dev/null
fi
