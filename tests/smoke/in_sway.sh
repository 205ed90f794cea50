#!/usr/bin/env bash
# Usage: in_sway.sh PROGRAM SCRIPT
# Runs SCRIPT (bash) in a throw-away headless Wayland session: sway on one 1280x720
# output, a private session bus with the desktop portal (xdg-desktop-portal with its wlr
# and gtk backends, pipewire), in a throw-away home. sway refuses to run as root: it runs
# as an unprivileged user made for it, and the clients connect to its socket by path.
# SCRIPT gets $program, $home and helpers: has TITLE, wait_for TITLE, pid_of TITLE,
# click X Y, drag X0 Y0 X1 Y1, pixel X Y (the output's colour there as "R G B").
set -euo pipefail
program=$1
script=$2
home=$(mktemp -d)
chmod 755 "$home"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

sway_user=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
    sway_user=moye-sway
    id "$sway_user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$sway_user"
fi
sway_run="$home/sway-run"
mkdir -p "$sway_run" && chown "$sway_user" "$sway_run" && chmod 700 "$sway_run"
printf 'output * bg #336699 solid_color\nseat * hide_cursor 0\n' >"$home/sway.conf"
chmod 644 "$home/sway.conf"
as_sway=()
[[ $(id -u) -eq 0 ]] && as_sway=(runuser -u "$sway_user" --)
"${as_sway[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$sway_run" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    sway -c "$home/sway.conf" >"$home/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -S "$sway_run/wayland-1" ]] && compgen -G "$sway_run/sway-ipc.*.sock" >/dev/null && break
    sleep 0.1
done
[[ -S "$sway_run/wayland-1" ]] || { echo "sway did not start"; cat "$home/sway.log"; exit 1; }

export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CURRENT_DESKTOP=sway
export WAYLAND_DISPLAY="$sway_run/wayland-1" QT_QPA_PLATFORM=wayland
SWAYSOCK=$(compgen -G "$sway_run/sway-ipc.*.sock")
export SWAYSOCK
unset DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The private session bus offers the desktop portal and nothing else (no key store that
# would ask for a password); the portal starts on the first call.
mkdir -p "$home/services"
for service in org.freedesktop.portal.Desktop org.freedesktop.impl.portal.desktop.wlr \
    org.freedesktop.impl.portal.desktop.gtk org.freedesktop.impl.portal.PermissionStore \
    org.freedesktop.portal.Documents; do
    ln -s "/usr/share/dbus-1/services/$service.service" "$home/services/"
done
cat >"$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$home</listen>
  <servicedir>$home/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$home/bus.conf" --nofork --print-address=3 3>"$home/bus" \
    >"$home/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s "$home/bus" ]] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$home/bus")
export DBUS_SESSION_BUS_ADDRESS
# The portal's wlr backend ends at once without pipewire.
pipewire >"$home/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S "$XDG_RUNTIME_DIR/pipewire-0" ]] && break; sleep 0.1; done

# The portal's wlr backend started by hand once pipewire is up: started by the bus in
# the middle of the portal's own start, it now and then never answers.
/usr/libexec/xdg-desktop-portal-wlr >"$home/portal-wlr.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.impl.portal.desktop.wlr 2>/dev/null |
        grep -q "boolean true" && break
    sleep 0.1
done
# As on a desktop, the portal runs before the program starts (its first start takes
# seconds on a busy machine).
dbus-send --session --print-reply --reply-timeout=60000 --dest=org.freedesktop.portal.Desktop \
    /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.portal.Screenshot string:version >/dev/null ||
    { echo "the desktop portal did not start"; cat "$home/bus.log"; exit 1; }

has() { [[ -n "$(pid_of "$1")" ]]; }
wait_for() { for _ in $(seq 300); do has "$1" && return 0; sleep 0.1; done; return 1; }
pid_of() { swaymsg -t get_tree | jq -r --arg t "$1" '.. | objects | select(.name? == $t) | .pid' | head -1; }
click() { swaymsg -q seat - cursor set "$1" "$2"; swaymsg -q seat - cursor press button1; swaymsg -q seat - cursor release button1; }
drag() {
    swaymsg -q seat - cursor set "$1" "$2"; swaymsg -q seat - cursor press button1
    swaymsg -q seat - cursor set "$(( ($1 + $3) / 2 ))" "$(( ($2 + $4) / 2 ))"
    swaymsg -q seat - cursor set "$3" "$4"; swaymsg -q seat - cursor release button1
}
pixel() { grim -t ppm -g "$1,$2 1x1" - | tail -c 3 | od -An -tu1 | xargs; }
export -f has wait_for pid_of click drag pixel
program="$program" home="$home" bash -c "$script"
