#!/usr/bin/env bash
# The program's command line: help, a clear failure for a file it cannot read or an unknown
# output format, and the window's daily cap on the shared pair against the cloud (exit 2,
# nothing sent, set.dat untouched).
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

# An unknown output format is refused with exit status 2 before any file is read.
"$program" --help | grep -q -- "--output-dir" || { echo "no --output-dir in the help"; exit 1; }
status=0
"$program" --recognize --format xml "$home/missing.jpg" >"$home/out" 2>"$home/err" || status=$?
[ "$status" = 2 ] || { echo "an unknown format ended with $status"; cat "$home/err"; exit 1; }
grep -q "txt json hocr" "$home/err" || { echo "the formats are not named"; cat "$home/err"; exit 1; }
if grep -q "missing.jpg" "$home/err"; then echo "a file was read"; exit 1; fi

# Failures are not reported as success, and a name that is not UTF-8 still opens.
data=$(cd "$(dirname "$0")/../data" && pwd)
printf '%%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%%%EOF\n' >"$home/empty.pdf"
head -c 60 "$data/red.gif" >"$home/cut.gif"
for bad in empty.pdf cut.gif; do
    if "$program" --recognize "$home/$bad" >"$home/out" 2>"$home/err"; then
        echo "$bad gave exit status 0"; exit 1
    fi
    grep -q "$bad" "$home/err" || { echo "the error does not name $bad"; cat "$home/err"; exit 1; }
done
# A searchable PDF: refused before anything is read where it cannot be written (a full
# disk), else written with the picture's page.
status=0
"$program" --recognize --pdf /dev/full "$data/red.gif" >"$home/out" 2>"$home/err" || status=$?
[ "$status" = 2 ] || { echo "a PDF on a full disk ended with $status"; cat "$home/err"; exit 1; }
grep -q "/dev/full" "$home/err" || { echo "the PDF's error does not name it"; cat "$home/err"; exit 1; }
"$program" --recognize --pdf "$home/red.pdf" "$data/red.gif" >"$home/out" 2>"$home/err" || {
    echo "a searchable PDF failed:"; cat "$home/err"; exit 1; }
[ "$(head -c 5 "$home/red.pdf")" = "%PDF-" ] && tail -c 6 "$home/red.pdf" | grep -q '%%EOF' || {
    echo "the searchable PDF is not a complete PDF"; exit 1; }
native="$home/$(printf '\xba\xec').gif"  # GBK bytes of a Chinese name
cp "$data/red.gif" "$native"
"$program" --recognize "$native" >"$home/out" 2>"$home/err" || {
    echo "a file named in GBK bytes failed:"; cat "$home/err"; exit 1; }
# The recognition engine ran: its runtime left nothing of its telemetry in the home.
[ ! -e "$home/.cache/Microsoft" ] || { echo "the recognition runtime wrote $home/.cache/Microsoft"; exit 1; }

# A saved secret key that no longer opens (its key file damaged) is said, the damaged
# key file is kept aside, and the run does not pass as a success with the shared pair.
mkdir -p "$home/Documents/墨叶OCR" "$home/.local/share/moye_ocr"
sealed="v1:$(head -c 60 /dev/zero | base64 -w0)"
printf 'APIKey=ak-own\r\nSecretKey=%s\r\n' "$sealed" >"$home/Documents/墨叶OCR/set.dat"
printf 'short' >"$home/.local/share/moye_ocr/master.key"
if "$program" --recognize "$data/red.gif" >"$home/out" 2>"$home/err"; then
    echo "an unopenable secret key gave exit status 0"; exit 1
fi
grep -q "SecretKey" "$home/err" || { echo "the unopenable key was not reported:"; cat "$home/err"; exit 1; }
ls "$home/.local/share/moye_ocr/" | grep -q "master.key.damaged-" || { echo "the damaged key file is gone"; exit 1; }
[ "$(cat "$home/.local/share/moye_ocr/"master.key.damaged-*)" = short ] || { echo "the damaged key file changed"; exit 1; }
grep -q "SecretKey=$sealed" "$home/Documents/墨叶OCR/set.dat" || { echo "the sealed value was dropped"; exit 1; }

# A 1 x 1 PNG; a cloud host where nothing listens: a request would fail with status 1.
echo iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4//8/AAX+Av4N70a4AAAAAElFTkSuQmCC |
    base64 -d >"$home/a.png"
printf 'OcrServiceHost=http://127.0.0.1:9\n' >"$home/deploy.ini"
datadir="$home/Documents/墨叶OCR"
mkdir -p "$datadir"
today=$(( ($(date -u -d "$(date +%F)" +%s) - $(date -u -d 1899-12-30 +%s)) / 86400 ))
printf 'count=900\r\ndate=%s\r\nday_count=500\r\nday_count_piliang=0\r\n' "$today" >"$datadir/set.dat"
cp "$datadir/set.dat" "$home/set.before"
for _ in 1 2 3; do
    status=0
    MOYE_DEPLOY_INI="$home/deploy.ini" "$program" --recognize "$home/a.png" >"$home/out" 2>"$home/err" ||
        status=$?
    [ "$status" = 2 ] || { echo "a capped run ended with $status"; cat "$home/err"; exit 1; }
    grep -q "今天识别已达500次" "$home/err" || { echo "no cap line"; cat "$home/err"; exit 1; }
done
cmp -s "$datadir/set.dat" "$home/set.before" || { echo "set.dat changed"; exit 1; }

# PDF pages come from the media module beside the program: without it, or with a copy
# cut short, opening one fails with words that name the module instead of a crash.
alone="$home/alone"
mkdir -p "$alone"
cp "$program" "$alone/moye_ocr"
for case in missing damaged; do
    if [ "$case" = damaged ]; then
        media="$(dirname "$program")/libmoye_media.so"
        head -c 40000 "$media" >"$alone/libmoye_media.so"
        cp "$media.sha256" "$alone/"
    fi
    if "$alone/moye_ocr" --recognize "$home/empty.pdf" >"$home/out" 2>"$home/err"; then
        echo "a PDF without the media module ($case) gave exit status 0"; exit 1
    fi
    grep -q "libmoye_media.so" "$home/err" ||
        { echo "the error does not name the $case media module:"; cat "$home/err"; exit 1; }
done
echo "command line ok"
