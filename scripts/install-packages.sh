#!/usr/bin/env bash
# Installs the Debian packages of a list file (one a line, # comments) that are missing;
# no apt-get at all when every one is installed. npm is taken from the machine when it
# already has one.
# Usage: scripts/install-packages.sh LIST
set -euo pipefail

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$1" | grep -v '^$')
missing=()
for pkg in "${wanted[@]}"; do
  if [[ "$pkg" == npm ]] && command -v npm >/dev/null; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
