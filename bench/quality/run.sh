#!/usr/bin/env bash
# The restoration quality benchmark in one command (see bench/quality/README.md):
#   bench/quality/run.sh [--quick] [--jobs N] [--build DIR] [--wine] [--systems a,b]
# Debian's interpreter first: numpy, scipy and soundfile come from its packages.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for a in "$@"; do
  if [ "$a" = "--wine" ]; then
    # The Windows host runs under a Wine server and prefix of this run's own.
    . "$here/../../scripts/wine-env.sh"
    ktr_wine_start
    trap ktr_wine_stop EXIT
    "$python" "$here/run.py" "$@"
    exit $?
  fi
done
exec "$python" "$here/run.py" "$@"
