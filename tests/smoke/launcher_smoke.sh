#!/usr/bin/env bash
# The launcher from another working directory and through a path with spaces: it
# replaces itself with bin/moye_ocr beside itself; with the program missing it stays up
# with its message window (lib/ beside it) instead.
set -euo pipefail
launcher=$1
program=$2
window_module=$3
root=$(mktemp -d)
cleanup() {
    pkill -f "$root/" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
install_dir="$root/墨叶 OCR 安装"
mkdir -p "$install_dir/bin" "$install_dir/lib" "$root/elsewhere"
cp "$launcher" "$install_dir/moye"
cp "$program" "$install_dir/bin/moye_ocr"
cp "$window_module" "$install_dir/lib/"
export HOME="$root/home" QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME"

cd "$root/elsewhere"
"$install_dir/moye" & pid=$!
for _ in $(seq 100); do
    [ -d "$HOME/Documents/墨叶OCR" ] && break
    sleep 0.1
done
[ -d "$HOME/Documents/墨叶OCR" ] || { echo "main program did not start"; exit 1; }
# The same process, now the main program: nothing of the launcher stays behind.
[ "$(readlink "/proc/$pid/exe")" = "$install_dir/bin/moye_ocr" ] ||
    { echo "the launcher did not replace itself with the main program"; exit 1; }
kill -TERM $pid
wait $pid || { echo "main program did not end cleanly"; exit 1; }
echo "launcher replaced itself with the main program"

rm "$install_dir/bin/moye_ocr"
"$install_dir/moye" & pid=$!
sleep 1.5
kill -0 $pid 2>/dev/null || { echo "launcher ended without its message window"; exit 1; }
kill $pid
echo "launcher shows its message window when the program is missing"

rm "$install_dir/lib/"*
if message=$("$install_dir/moye" 2>&1); then
    echo "launcher reported success without the program and its window"; exit 1
fi
[[ "$message" == *"$install_dir/bin/moye_ocr does not exist"* ]] ||
    { echo "launcher without its window module said: $message"; exit 1; }
echo "launcher says why when even its message window is missing"
