#!/usr/bin/env bash
# Runs usb_binding_check.exe of a win64 build under wine64, in a prefix of its own:
#   1. with the simulated PrnUsbLink.dll beside the program: every read through the binding;
#   2. with the library only in the current directory: it must not be loaded from there.
#   run_binding_check.sh WINE64 WIN64_BUILD_DIR WORK_DIR
set -euo pipefail
wine=$1 build=$2 work=$3
exe=$build/simprinter/usb_binding_check.exe
dll=$build/simprinter/PrnUsbLink.dll
if [ ! -f "$exe" ] || [ ! -f "$dll" ]; then
  echo "no win64 build of usb_binding_check.exe and PrnUsbLink.dll in $build (cmake --build --preset win64)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/prefix" "$work/beside" "$work/run" "$work/alone" "$work/planted"
export WINEPREFIX=$work/prefix WINEDEBUG=-all
"$wine" wineboot -i >/dev/null 2>&1

cp "$exe" "$dll" "$work/beside/"
(cd "$work/run" && VX_SIM_STATE=$work/run/printer.state VX_SIM_LOG=$work/run/requests.log \
  "$wine" "$work/beside/usb_binding_check.exe")

cp "$exe" "$work/alone/"
cp "$dll" "$work/planted/"
(cd "$work/planted" && "$wine" "$work/alone/usb_binding_check.exe" --missing)
