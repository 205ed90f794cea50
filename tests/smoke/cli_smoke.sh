#!/usr/bin/env bash
# The program's command line: help, a clear failure for a file it cannot read, and the
# window's daily cap on the shared pair against the cloud (exit 2, nothing sent, set.dat
# untouched).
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

# A 1 x 1 PNG; a cloud host where nothing listens: a request would fail with status 1.
echo iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4//8/AAX+Av4N70a4AAAAAElFTkSuQmCC |
    base64 -d >"$home/a.png"
printf 'OcrServiceHost=http://127.0.0.1:9\n' >"$home/deploy.ini"
data="$home/Documents/墨叶OCR"
mkdir -p "$data"
today=$(( ($(date -u -d "$(date +%F)" +%s) - $(date -u -d 1899-12-30 +%s)) / 86400 ))
printf 'count=900\r\ndate=%s\r\nday_count=500\r\nday_count_piliang=0\r\n' "$today" >"$data/set.dat"
cp "$data/set.dat" "$home/set.before"
for _ in 1 2 3; do
    status=0
    MOYE_DEPLOY_INI="$home/deploy.ini" "$program" --recognize "$home/a.png" >"$home/out" 2>"$home/err" ||
        status=$?
    [ "$status" = 2 ] || { echo "a capped run ended with $status"; cat "$home/err"; exit 1; }
    grep -q "今天识别已达500次" "$home/err" || { echo "no cap line"; cat "$home/err"; exit 1; }
done
cmp -s "$data/set.dat" "$home/set.before" || { echo "set.dat changed"; exit 1; }
echo "command line ok"
