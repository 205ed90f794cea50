#!/usr/bin/env bash
# The real window under Xvfb: it opens, shows its title, and closes cleanly when the
# session asks it to (SIGTERM), running its shutdown.
exec "$(dirname "$0")/in_xvfb.sh" "$1" '
    "$program" & pid=$!
    wait_for "墨叶图片识别 3.0.0" || { echo "no main window"; kill $pid; exit 1; }
    [ -d "$HOME/Documents/墨叶OCR" ] || { echo "no data folder"; kill $pid; exit 1; }
    kill -TERM $pid
    wait $pid && echo "window opened and closed cleanly"
'
