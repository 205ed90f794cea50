#!/usr/bin/env bash
# Installs what the build needs and is missing:
#  1. the Debian packages listed in scripts/packages.txt (no apt-get at all when every
#     one is installed; npm is taken from the machine when it already has one);
#  2. the files of the npm tarballs pinned in scripts/npm-packages.txt, into
#     BUILD_DIR/deps (default: build). A tarball is fetched only when one of its files is
#     missing, and used only when its SHA-512 matches the pinned integrity.
# Usage: scripts/install-deps.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${1:-build}"
[[ "$build" = /* ]] || build="$root/$build"
deps="$build/deps"

"$here/install-packages.sh" "$here/packages.txt"

# SHA-512 of a file in the registry's integrity form (sha512-<base64>).
integrity_of() {
  node -e 'const c=require("crypto"),f=require("fs");
    process.stdout.write("sha512-"+c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"))' "$1"
}

while read -r package pinned files; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  need=0
  for pair in $files; do
    [[ -s "$deps/${pair#*=}" ]] || need=1
  done
  ((need)) || continue

  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  echo "Fetching $package"
  # --ignore-scripts: nothing of the package runs; pack only downloads the tarball.
  (cd "$work" && npm pack --ignore-scripts --silent "$package" >/dev/null)
  tarball="$(ls "$work"/*.tgz)"
  actual="$(integrity_of "$tarball")"
  if [[ "$actual" != "$pinned" ]]; then
    echo "Integrity check failed for $package: expected $pinned, got $actual" >&2
    exit 1
  fi
  members=()
  for pair in $files; do members+=("${pair%%=*}"); done
  tar -xzf "$tarball" -C "$work" "${members[@]}"
  for pair in $files; do
    install -D -m 0644 "$work/${pair%%=*}" "$deps/${pair#*=}"
  done
  rm -rf "$work"
  trap - EXIT
done < <(sed -e 's/#.*//' "$here/npm-packages.txt")

# The detector and recognizer with their elementwise chains fused (same results, about
# half the time): made from the pinned models by fuse-model.py with Debian's python3-onnx,
# again whenever a pinned model or the script is newer than what it made.
for model in det rec; do
  source="$deps/models/ch_PP-OCRv4_${model}_infer.onnx"
  target="$deps/models/ch_PP-OCRv4_${model}_fused.onnx"
  if [[ ! -s "$target" || "$source" -nt "$target" || "$here/fuse-model.py" -nt "$target" ]]; then
    /usr/bin/python3 "$here/fuse-model.py" "$source" "$target.part"
    mv "$target.part" "$target"
  fi
done
