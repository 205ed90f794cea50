#!/usr/bin/env bash
# Fetches the packages of scripts/corpus-packages.txt with apt-get download and unpacks
# them (no install, no maintainer scripts) into BUILD_DIR/deps/corpus, where the corpus
# code looks for its documents. A package already unpacked at the candidate version is
# left alone.
# Usage: scripts/fetch-corpus-documents.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${1:-build}"
[[ "$build" = /* ]] || build="$root/$build"
target="$build/deps/corpus"
archives="$build/deps/corpus-archives"
mkdir -p "$target" "$archives"

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/corpus-packages.txt" | grep -v '^$')
updated=0
for pkg in "${wanted[@]}"; do
  version=$(apt-cache policy "$pkg" 2>/dev/null | awk '/Candidate:/ {print $2}')
  if [[ -z "$version" || "$version" == "(none)" ]] && ((!updated)); then
    apt-get update -qq
    updated=1
    version=$(apt-cache policy "$pkg" 2>/dev/null | awk '/Candidate:/ {print $2}')
  fi
  if [[ -z "$version" || "$version" == "(none)" ]]; then
    echo "No Debian package named $pkg can be fetched" >&2
    exit 1
  fi
  stamp="$target/.$pkg"
  [[ -f "$stamp" && "$(cat "$stamp")" == "$version" ]] && continue
  echo "Fetching $pkg $version for the evaluation corpus"
  (cd "$archives" && rm -f "${pkg}"_*.deb && apt-get download -q "$pkg=$version")
  dpkg-deb -x "$archives/${pkg}"_*.deb "$target"
  echo "$version" >"$stamp"
done
