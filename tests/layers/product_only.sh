#!/usr/bin/env bash
# Configures the project as a packager building only the program would: no tests, no
# benchmarks, no X11 hotkey. Configuring is enough to show no framework is required.
set -eu
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake -S "$source_dir" -B "$work" -G Ninja -DMOYE_TESTS=OFF -DMOYE_BENCHMARKS=OFF \
    -DMOYE_X11_HOTKEY=OFF >"$work.log" 2>&1 || { cat "$work.log"; rm -f "$work.log"; exit 1; }
rm -f "$work.log"
grep -q "build.ninja" <(ls "$work") || { echo "no build files written"; exit 1; }
if grep -qE "gtest|benchmark|xcb" "$work/build.ninja"; then
    echo "the product-only build still links a test framework or xcb"; exit 1
fi
echo "ok   product-only configure"
