#!/usr/bin/env bash
# Usage: with_keyring.sh unlocked|background|locked COMMAND...
# Runs COMMAND on a private session bus with a GNOME keyring daemon, in a throw-away
# home, so the OS key store paths are tested without touching the user's keyring.
# unlocked: the login keyring exists and is open. locked: no keyring is open, and the
# daemon can only answer with a prompt, which a headless session cannot show.
# background: as unlocked, for the tests that ask the key store from a worker thread.
# prompt: as locked, run under an X server (xvfb-run): the key store shows its password
# window there, and nobody answers it.
set -euo pipefail
mode=$1
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export MOYE_TEST_KEYRING=$mode
if [[ $mode == locked || $mode == prompt ]]; then password=; else password=moye-test; fi
exec dbus-run-session -- bash -c '
    printf "%s" "$0" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # The daemon claims its bus name a moment later (longer on a busy machine).
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q "boolean true" && break
        sleep 0.1
    done
    exec "$@"
' "$password" "$@" 2> >(grep -v -e "fd limit" -e "cannot open display" -e "SystemPrompter" >&2)
