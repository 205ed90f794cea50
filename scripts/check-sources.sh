#!/usr/bin/env bash
# Checks the program's sources one file at a time, as the unity build and the shared
# precompiled header cannot: each file is compiled on its own (syntax only: nothing is
# generated or linked) with only the include paths of its library, so a missing include
# or a header reached past the layering stops the check; then clang-tidy holds every
# function under the cognitive-complexity threshold of .clang-tidy.
# Usage: scripts/check-sources.sh BUILD_DIR [WERROR] [DEPS_DIR]
# (DEPS_DIR: the engine's fetched files of another build folder; none are needed here.)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?build folder}"
[[ "$build" = /* ]] || build="$root/$build"
werror="${2:-OFF}"
deps=()
[[ -n "${3:-}" ]] && deps=(-DMOYE_ENGINE_DEPS="$3")
jobs="$(nproc)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DMOYE_TESTS=OFF -DMOYE_WERROR="$werror" \
    -DCMAKE_UNITY_BUILD=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${deps[@]}" >/dev/null
# The headers moc and uic write (ui_TForm1.h and the like).
mapfile -t autogen < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_autogen\): .*/\1/p' | sort -u)
cmake --build "$build" --target "${autogen[@]}" >/dev/null

# Every source of a product folder (folder/File.cpp) run through one check, in parallel:
# syntax (the file's own compile command, syntax only) or tidy (clang-tidy); the paths
# after the mode are left out.
run_each() {
    node - "$build/compile_commands.json" "$root" "$jobs" "$@" <<'JS'
const { spawn } = require("child_process");
const fs = require("fs");
const [db, root, jobs, mode, ...skipped] = process.argv.slice(2);
const own = new RegExp("^" + root.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "/[a-z_]+/[^/]+\\.cpp$");
const all = JSON.parse(fs.readFileSync(db, "utf8"));
const entries = all.filter(e => own.test(e.file) &&
    !skipped.some(s => e.file.startsWith(root + "/" + s)));
// clang-tidy reads the commands of GCC: its options for GCC's vectoriser go.
const tidyDir = db.replace(/\/[^/]*$/, "") + "/tidy";
if (mode === "tidy") {
    fs.mkdirSync(tidyDir, { recursive: true });
    fs.writeFileSync(tidyDir + "/compile_commands.json", JSON.stringify(all.map(e =>
        ({ ...e, command: e.command.replace(/ -fvect-cost-model=\S+/g, "") }))));
}
const command = e => mode === "syntax"
    ? e.command.replace(/ -o \S+/, "").replace(/ -c /, " -fsyntax-only ")
    // Compiler warnings are the build's business here.
    : `clang-tidy --quiet -p "${tidyDir}" --extra-arg=-Wno-error "${e.file}"`;
let next = 0, running = 0, failed = [];
const start = () => {
    while (running < Number(jobs) && next < entries.length) {
        const e = entries[next++];
        running++;
        const child = spawn("sh", ["-c", command(e) + " 2>&1"], { cwd: e.directory });
        let out = "";
        child.stdout.on("data", d => out += d);
        child.on("close", code => {
            running--;
            // clang-tidy counts the compiler warnings it left out on every file.
            const shown = out.split("\n").filter(l => !/^\d+ warnings? generated\.$/.test(l));
            process.stdout.write(shown.join("\n").trim() ? shown.join("\n") + "\n" : "");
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
run_each tidy
