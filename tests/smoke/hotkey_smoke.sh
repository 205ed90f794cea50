#!/usr/bin/env bash
# Under Xvfb: Ctrl+Alt+D, sent by a key-event tool while another window has the focus,
# opens the capture overlay; Escape closes it; the program then ends cleanly.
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
    has() { xwininfo -root -tree | grep -q "$1"; }
    wait_for() { for _ in $(seq 100); do has "$1" && return 0; sleep 0.1; done; return 1; }
    wait_for "墨叶图片识别 3.0.0" || { echo "no main window"; kill $pid; exit 1; }
    sleep 0.5
    xdotool key ctrl+alt+d
    wait_for "墨叶截图" || { echo "the hotkey did not open the capture"; kill $pid; exit 1; }
    sleep 0.3
    xdotool key Escape
    for _ in $(seq 50); do
        xwininfo -root -tree | grep "墨叶截图" | grep -qv "1x1" || break
        sleep 0.1
    done
    kill -TERM $pid
    wait $pid && echo "hotkey opened the capture"
' smoke "$program"
