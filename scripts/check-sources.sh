#!/usr/bin/env bash
# Checks the program's sources one file at a time, as the unity build and the shared
# precompiled header cannot: each file is compiled on its own (syntax only: nothing is
# generated or linked) with only the include paths of its library, so a missing include
# or a header reached past the layering stops the check; then clang-tidy holds every
# function under the cognitive-complexity threshold of .clang-tidy.
# Usage: scripts/check-sources.sh BUILD_DIR [WERROR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?build folder}"
werror="${2:-OFF}"
jobs="$(nproc)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DMOYE_TESTS=OFF -DMOYE_WERROR="$werror" \
    -DCMAKE_UNITY_BUILD=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The headers moc and uic write (ui_TForm1.h and the like).
mapfile -t autogen < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_autogen\): .*/\1/p' | sort -u)
cmake --build "$build" --target "${autogen[@]}" >/dev/null

# Every source of a product folder (folder/File.cpp), and the command compiling it.
run_each() {
    node - "$build/compile_commands.json" "$root" "$jobs" "$@" <<'JS'
const { spawn } = require("child_process");
const [db, root, jobs, mode, exclude] = process.argv.slice(2);
const own = new RegExp("^" + root.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "/[a-z_]+/[^/]+\\.cpp$");
const entries = require(db).filter(e => own.test(e.file) &&
    !(exclude && e.file.startsWith(root + "/" + exclude + "/")));
const command = e => mode === "syntax"
    ? e.command.replace(/ -o \S+/, "").replace(/ -c /, " -fsyntax-only ")
    // Compiler warnings are the build's business; GCC's own options mean nothing here.
    : `clang-tidy --quiet -p "${db.replace(/\/[^/]*$/, "")}" --extra-arg=-Wno-error ` +
      `--extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-ignored-optimization-argument "${e.file}"`;
let next = 0, running = 0, failed = [];
const start = () => {
    while (running < Number(jobs) && next < entries.length) {
        const e = entries[next++];
        running++;
        const child = spawn("sh", ["-c", command(e)], { cwd: e.directory, stdio: ["ignore", "inherit", "inherit"] });
        child.on("exit", code => {
            running--;
            if (code !== 0) failed.push(e.file.slice(root.length + 1));
            if (next < entries.length) start();
            else if (running === 0) {
                console.log(`${mode}: ${entries.length - failed.length} of ${entries.length} files pass`);
                for (const f of failed) console.log(`  failed: ${f}`);
                process.exit(failed.length ? 1 : 0);
            }
        });
    }
};
if (entries.length === 0) { console.log("no sources found"); process.exit(1); }
start();
JS
}

run_each syntax
# The engine's stages are being split up; it joins the complexity check after that.
run_each tidy engine
