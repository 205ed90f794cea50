#!/usr/bin/env bash
# Usage: in_xvfb.sh PROGRAM SCRIPT
# Runs SCRIPT (bash) on a throw-away X server, in a throw-away home, with $program set
# and two helpers: has TITLE (a window of that title exists) and wait_for TITLE.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
xvfb-run -a -s "-screen 0 1400x700x24" bash -c '
    program=$1
    has() { xwininfo -root -tree | grep -q "$1"; }
    wait_for() { for _ in $(seq 100); do has "$1" && return 0; sleep 0.1; done; return 1; }
    eval "$2"
' in_xvfb "$1" "$2"
