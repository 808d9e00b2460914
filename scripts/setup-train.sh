#!/usr/bin/env bash
# Installs what only the click-model trainer (tools/train_click_models/) needs
# on top of scripts/setup.sh and scripts/setup-quality.sh: Debian's xgboost for
# Python. CI never trains, so neither script it runs installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
exec ./scripts/setup.sh wesnoth-1.16-music espeak-ng python3-xgboost
