#!/usr/bin/env bash
# Usage: wayland_smoke.sh PROGRAM POINTER
# In a headless Wayland session: `PROGRAM --capture` reaches the running program, whose
# capture goes through the desktop portal and our own selection (dragged with POINTER,
# a virtual pointer) and gives exactly that area of the screen; the button 屏幕截图
# hides the window for its capture; a picture copied by another program is pasted, and
# the compositor announcing the same clipboard again when the window gets the focus back
# pastes nothing.
exec "$(dirname "$0")/in_sway.sh" "$1" '
set -euo pipefail
pointer_tool='"$(printf %q "$(realpath "$2")")"'
fail() { echo "FAIL: $*"; tail -n 30 "$home/bus.log" "$home/program.log"; grim "$home/failed.png" 2>/dev/null && cp "$home/failed.png" "${MOYE_SMOKE_SHOTS:-/dev/null}" 2>/dev/null; exit 1; }
# A solid picture W x H of colour "R G B" as PPM.
solid() { perl -e "print \"P6\n$1 $2\n255\n\", pack(\"C3\", $3, $4, $5) x ($1 * $2)"; }
# The colour of the image view around its middle.
view_colour() { pixel 410 420; }
focus_window() { wtype -k Shift_L; sleep 0.5; }

"$program" >"$home/program.log" 2>&1 & pid=$!
wait_for "墨叶图片识别 3.0.0" || fail "no main window"
sleep 1

# The capture command reaches the running program.
grim -t ppm -g "30,55 300x60" "$home/expected.ppm"
"$program" --capture || fail "the capture command failed"
wait_for "墨叶截图" || fail "no capture overlay"
[[ $(pid_of "墨叶截图") == "$pid" ]] || fail "the capture ran in another process"
"$pointer_tool" 1280 720 drag 30 55 330 115
sleep 1
has "墨叶截图" && fail "the overlay stayed"
wl-paste --type image/ppm >"$home/captured.ppm" || fail "no captured picture on the clipboard"
cmp -s <(tail -c $((300 * 60 * 3)) "$home/expected.ppm") <(tail -c $((300 * 60 * 3)) "$home/captured.ppm") ||
    fail "the captured picture is not the area dragged over"
echo "the capture command captured the area dragged over through the portal"

# 屏幕截图: the window hidden, the desktop behind it captured, the window back.
"$pointer_tool" 1280 720 click 293 68
wait_for "墨叶截图" || fail "屏幕截图 opened no capture overlay"
"$pointer_tool" 1280 720 drag 100 300 400 500
sleep 1
wl-paste --type image/ppm >"$home/captured.ppm" || fail "no captured picture on the clipboard"
[[ $(head -c 15 "$home/captured.ppm" | sed -n 2p) == "300 200" ]] || fail "the capture is not 300x200"
[[ $(tail -c 3 "$home/captured.ppm" | od -An -tu1 | xargs) == "51 102 153" ]] ||
    fail "the hidden window was captured, not the desktop behind it"
wait_for "墨叶图片识别 3.0.0" || fail "the window did not come back"
[[ $(pixel 150 200) == "51 102 153" ]] || fail "the capture is not shown ($(pixel 150 200))"
echo "屏幕截图 captured the desktop behind the hidden window"

# A picture copied by another program is pasted by the clipboard monitor.
solid 600 500 200 0 0 | wl-copy --type image/ppm 2>>"$home/wl-copy.log"
focus_window
[[ $(view_colour) == "200 0 0" ]] || fail "the copied picture was not pasted ($(view_colour))"
# The picture cleared with its button; leaving and entering the window again makes the
# compositor announce the unchanged clipboard.
"$pointer_tool" 1280 720 click 217 68
sleep 0.5
[[ $(view_colour) != "200 0 0" ]] || fail "the picture was not cleared"
swaymsg -q workspace 2; sleep 0.5; swaymsg -q workspace 1
focus_window
[[ $(view_colour) != "200 0 0" ]] || fail "the unchanged clipboard was pasted again"
solid 600 500 0 160 0 | wl-copy --type image/ppm 2>>"$home/wl-copy.log"
focus_window
[[ $(view_colour) == "0 160 0" ]] || fail "a new picture was not pasted ($(view_colour))"
echo "the monitor pasted the new pictures only"

kill -TERM $pid
wait $pid || fail "the program did not end cleanly"
'
