#!/usr/bin/env bash
# The real window under Xvfb: it opens, shows its title, and closes cleanly when the
# session asks it to (SIGTERM), running its shutdown.
set -euo pipefail
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

exec xvfb-run -a -s "-screen 0 1400x700x24" bash -c '
    program=$1
    "$program" & pid=$!
    for _ in $(seq 100); do
        xwininfo -root -tree | grep -q "墨叶图片识别 3.0.0" && break
        sleep 0.1
    done
    xwininfo -root -tree | grep -q "墨叶图片识别 3.0.0" || { echo "no main window"; kill $pid; exit 1; }
    [ -d "$HOME/Documents/墨叶OCR" ] || { echo "no data folder"; kill $pid; exit 1; }
    kill -TERM $pid
    wait $pid && echo "window opened and closed cleanly"
' smoke "$program"
