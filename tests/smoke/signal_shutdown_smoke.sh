#!/usr/bin/env bash
# A session ends the program (SIGTERM) while its data folder is read-only: the failed save
# of the counters goes to stderr and the process ends; no message box waits for an OK.
# Needs a read-only mount (root); skipped (77) where mounting is not permitted.
exec "$(dirname "$0")/in_xvfb.sh" "$1" '
    folder="$HOME/Documents/墨叶OCR"
    mkdir -p "$folder"
    if ! mount -t tmpfs -o size=1m tmpfs "$folder" 2>/dev/null; then
        echo "skipped: mounting a file system is not permitted here"; exit 77
    fi
    trap "umount -l \"\$folder\"" EXIT
    printf "count=5\r\n" >"$folder/set.dat"
    mount -o remount,ro "$folder"
    "$program" 2>"$HOME/err" & pid=$!
    wait_for "墨叶图片识别 3.0.0" || { echo "no main window"; kill $pid; exit 1; }
    kill -TERM $pid
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
        echo "still running 10 s after SIGTERM"; kill -KILL $pid; exit 1
    fi
    grep -q "set.dat" "$HOME/err" || { echo "the failed save did not reach stderr:"; cat "$HOME/err"; exit 1; }
    [ "$(cat "$folder/set.dat")" = "$(printf "count=5\r")" ] || { echo "set.dat changed"; exit 1; }
    echo "ended at the signal; the failure went to stderr"
'
