#!/usr/bin/env bash
# Installs what only the restoration quality benchmark needs beyond
# scripts/setup.sh: the music and speech sources of its material and the open
# peers it is compared with.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

packages=(wesnoth-1.16-music espeak-ng ffmpeg sox libsox-fmt-all)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi
