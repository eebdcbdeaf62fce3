#!/bin/sh
# needs_win64.sh WIN64_BUILD_DIR COMMAND...: runs COMMAND when the win64 preset has been built,
# else reports the test skipped (exit 77) with the reason.
build=$1
shift
for program in installer/windows/DriverSetup.exe monitor/ui/StatusWatch.exe simprinter/PrnUsbLink.dll \
               tools/uidriver/uidriver.exe tests/wine/framework_probe/framework_probe.exe; do
  if [ ! -f "$build/$program" ]; then
    echo "skipped: $build/$program is missing; build the win64 preset first" \
         "(cmake --preset win64 && cmake --build --preset win64)"
    exit 77
  fi
done
exec "$@"
