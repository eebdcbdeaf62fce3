#!/usr/bin/env bash
# Prints a document through the VX-3000 printer application, started
# privately (a free loopback port, its state, spool, log and socket in a
# temporary folder), onto a file device; leaves the stream in STREAM and the
# server's log in STREAM.log.
#   scripts/print-via-app.sh APP DOCUMENT STREAM [-o name=value ...]
set -euo pipefail
app=$1 document=$2 stream=$3
shift 3
work=$(mktemp -d /tmp/vxapp-run-XXXXXX)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    for _ in $(seq 20); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
# PAPPL puts the domain socket in TMPDIR, or as root in SNAP_COMMON.
export TMPDIR=$work SNAP_COMMON=$work
"$app" server -o server-port="$port" -o log-file="$work/app.log" -o log-level=info \
  -o spool-directory="$work/spool" -o state-file="$work/app.state" > "$work/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -S "$work/vx3000-printer-app.sock" ] || [ -S "$work/vx3000-printer-app$(id -u).sock" ] && break
  sleep 0.1
done
mkdir -p "$work/out"
"$app" add -d vx3000 -m vx3000 -v "file://$work/out?ext=vx" >/dev/null
"$app" submit -d vx3000 "$@" "$document" >/dev/null

# The job is done when the printer lists it as completed, aborted or canceled.
for _ in $(seq 1200); do
  "$app" jobs -d vx3000 2>/dev/null | grep -qE ' (completed|aborted|canceled) ' && break
  sleep 0.1
done
cp "$work/app.log" "$stream.log"
produced=$(ls -t "$work"/out/*.vx 2>/dev/null | head -1 || true)
if [ -z "$produced" ] || ! grep -q 'Completed' "$work/app.log"; then
  echo "print-via-app: the job did not complete; the app's log:" >&2
  grep -E '^[EW] ' "$work/app.log" >&2 || tail -20 "$work/app.log" >&2
  exit 1
fi
mv "$produced" "$stream"
