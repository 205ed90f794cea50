#!/usr/bin/env bash
# Configures the layer-check project with each planted violation: a clean tree
# configures and builds, a logic library that links widgets or the shell stops the
# configure, one that includes a shell header does not compile.
set -u
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for plant in none widgets shell include; do
    out="$(cmake -S "$source_dir/tests/layers" -B "$work/$plant" -G Ninja \
        -DMOYE_SOURCE_DIR="$source_dir" -DPLANT="$plant" 2>&1)"
    code=$?
    if ((code == 0)) && [[ "$plant" == none || "$plant" == include ]]; then
        out+="$(cmake --build "$work/$plant" 2>&1)"
        code=$?
    fi
    flat="$(tr -s ' \n' '  ' <<<"$out")"  # CMake wraps its messages
    case "$plant" in
        none) expect_ok=1; pattern="" ;;
        widgets) expect_ok=0; pattern="links FakeQt6Widgets; logic stays free of QtWidgets" ;;
        shell) expect_ok=0; pattern="logic_base links the shell library shell_lib" ;;
        include) expect_ok=0; pattern="shell/Shell.h: No such file or directory" ;;
    esac
    if ((expect_ok)) && ((code != 0)); then
        echo "FAIL $plant: configure failed"; echo "$out"; status=1
    elif ((!expect_ok)) && { ((code == 0)) || ! grep -qF "$pattern" <<<"$flat"; }; then
        echo "FAIL $plant: expected a stop with \"$pattern\""; echo "$out"; status=1
    else
        echo "ok   $plant"
    fi
done
exit $status
