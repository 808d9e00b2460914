#!/usr/bin/env bash
# Installs everything a fresh Debian machine needs to build both bundles and run
# every test: compilers (clang with its sanitizer and libFuzzer runtime for the
# fuzz targets), the VST 3 SDK sources, stb, mingw-w64, Wine, Xvfb, a German
# locale (the number-text test runs under a decimal comma), Python with numpy,
# scipy and soundfile for the quality scorer's tests, and the pinned font
# packages from npm.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ make pkg-config clang libclang-rt-14-dev
  juce-modules-source-data libstb-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine64 xvfb xauth locales
  python3 python3-numpy python3-scipy python3-soundfile
)
# Further Debian packages named by the caller (scripts/setup-quality.sh).
packages+=("$@")
# Node.js and npm only fetch the pinned fonts; a machine that has them keeps its own.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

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

# A locale whose decimal separator is a comma, for the number-text test.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ -f /etc/locale.gen ] && grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi

# Fonts embedded into the editor: pinned versions from package.json / package-lock.json.
if [ -f third_party/fonts/package.json ]; then
  (cd third_party/fonts && { [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error; })
fi
