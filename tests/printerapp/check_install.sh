#!/usr/bin/env bash
# cmake --install puts the printer application in sbin and its systemd unit
# where systemd looks, the unit starting the installed program with its state
# under /var/lib and its spool under /var/spool.
#   check_install.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/sbin/vx3000-printer-app"
unit=$prefix/lib/systemd/system/vx3000-printer-app.service
test -f "$unit"
grep -q "^ExecStart=$prefix/sbin/vx3000-printer-app server " "$unit"
grep -q "state-file=/var/lib/vx3000-printer-app/" "$unit"
grep -q "spool-directory=/var/spool/vx3000-printer-app" "$unit"
grep -q "^WantedBy=multi-user.target" "$unit"
if command -v systemd-analyze >/dev/null; then
  # The unit's syntax, not whether its program exists on this machine.
  systemd-analyze verify "$unit" 2>&1 | grep -iE 'unknown|invalid|syntax' && exit 1
fi
echo "installed into $prefix: sbin/vx3000-printer-app, lib/systemd/system/vx3000-printer-app.service"
