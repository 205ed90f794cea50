#!/usr/bin/env bash
# Under Xvfb: Ctrl+Alt+D, sent by a key-event tool while another window has the focus,
# opens the capture overlay; Escape closes it; the program then ends cleanly.
exec "$(dirname "$0")/in_xvfb.sh" "$1" '
    "$program" & pid=$!
    wait_for "墨叶图片识别 3.0.0" || { echo "no main window"; kill $pid; exit 1; }
    sleep 0.5
    xdotool key ctrl+alt+d
    wait_for "墨叶截图" || { echo "the hotkey did not open the capture"; kill $pid; exit 1; }
    sleep 0.3
    xdotool key Escape
    sleep 0.3
    kill -TERM $pid
    wait $pid && echo "hotkey opened the capture"
'
