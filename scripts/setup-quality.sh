#!/usr/bin/env bash
# Installs what only the restoration quality benchmark needs on top of
# scripts/setup.sh: the music and speech sources of its material and the open
# peers it is compared with.
set -euo pipefail
cd "$(dirname "$0")/.."
exec ./scripts/setup.sh wesnoth-1.16-music espeak-ng ffmpeg sox libsox-fmt-all
