#!/usr/bin/env bash
# The restoration quality benchmark in one command (see bench/quality/README.md):
#   bench/quality/run.sh [--quick] [--jobs N] [--build DIR] [--wine] [--systems a,b]
# Debian's interpreter first: numpy, scipy and soundfile come from its packages.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$here/run.py" "$@"
