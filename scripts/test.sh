#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux unit and end-to-end tests, the
# same under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded engine
# under ThreadSanitizer, a short run of every fuzz target, and the Windows
# build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs="$(nproc)"
start=$(date +%s)
step() { echo; echo "=== $* ($(( $(date +%s) - start )) s)"; }

step "Linux build"
./scripts/build.sh linux
step "Linux tests"
ctest --test-dir build/linux --output-on-failure -j "$jobs"

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
./scripts/build.sh asan -DKTR_BUILD_BENCH=OFF
step "AddressSanitizer + UndefinedBehaviorSanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

step "ThreadSanitizer build"
./scripts/build.sh tsan -DKTR_BUILD_BENCH=OFF
step "ThreadSanitizer tests (threaded engine)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L tsan

step "Fuzz targets, 20 s each on their seeds (scripts/fuzz.sh for longer runs)"
./scripts/fuzz.sh 20

step "Windows build"
./scripts/build.sh win
step "Windows tests under Wine"
. scripts/wine-env.sh
trap ktr_wine_stop EXIT  # also when the start fails half way
ktr_wine_start
ctest --test-dir build/win --output-on-failure -j 4

step "all tests passed"
