#!/usr/bin/env bash
# The program's command line: help, and a clear failure for a file it cannot read.
set -euo pipefail
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
"$program" --help | grep -q -- "--recognize" || { echo "no help"; exit 1; }
if "$program" --recognize "$home/missing.jpg" >"$home/out" 2>"$home/err"; then
    echo "a missing file did not fail"; exit 1
fi
grep -q "missing.jpg" "$home/err" || { echo "the error does not name the file"; exit 1; }
echo "command line ok"
