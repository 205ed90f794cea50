#!/usr/bin/env bash
# The launcher from another working directory and through a path with spaces: it
# starts bin/moye_ocr beside itself and ends; with the program missing it stays up
# with its message window instead.
set -euo pipefail
launcher=$1
program=$2
root=$(mktemp -d)
cleanup() {
    pkill -f "$root/" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
install_dir="$root/墨叶 OCR 安装"
mkdir -p "$install_dir/bin" "$root/elsewhere"
cp "$launcher" "$install_dir/moye"
cp "$program" "$install_dir/bin/moye_ocr"
export HOME="$root/home" QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME"

cd "$root/elsewhere"
timeout 10 "$install_dir/moye"  # returns at once after starting the program
for _ in $(seq 100); do
    [ -d "$HOME/Documents/墨叶OCR" ] && break
    sleep 0.1
done
[ -d "$HOME/Documents/墨叶OCR" ] || { echo "main program did not start"; exit 1; }
pgrep -f "$install_dir/bin/moye_ocr" >/dev/null || { echo "main program not running"; exit 1; }
pkill -TERM -f "$install_dir/bin/moye_ocr"
echo "launcher started the main program"

rm "$install_dir/bin/moye_ocr"
"$install_dir/moye" & pid=$!
sleep 1.5
kill -0 $pid 2>/dev/null || { echo "launcher ended without its message window"; exit 1; }
kill $pid
echo "launcher shows its message window when the program is missing"
