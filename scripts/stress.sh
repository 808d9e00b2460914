#!/usr/bin/env bash
# The processor stress run for minutes, in the plain build and under
# ThreadSanitizer:  ./scripts/stress.sh [seconds per build] [seed]
# Without a seed each build draws one and prints it; give it back to repeat.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
seed=()
if [ -n "${2:-}" ]; then seed=(--seed "$2"); fi
root="${KTR_BUILD_ROOT:-build}"
./scripts/build.sh linux >/dev/null
./scripts/build.sh tsan -DKTR_BUILD_BENCH=OFF >/dev/null
"$root/linux/tests/plugin/processor_stress" --seconds "$seconds" "${seed[@]}"
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}" \
  "$root/tsan/tests/plugin/processor_stress" --seconds "$seconds" "${seed[@]}"
