#!/usr/bin/env bash
# Configures and builds one flavour of the tree into build/<flavour>.
#   linux  native Linux x86_64 build: bundle, tests, tools, benchmarks
#   asan   Linux tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan   Linux tests under ThreadSanitizer
#   fuzz   the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
#   win    the Windows x64 product, cross-compiled with mingw-w64
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-linux}"; shift || true
jobs="${KTR_JOBS:-$(nproc)}"
root="${KTR_BUILD_ROOT:-build}"  # lets several work trees of one checkout build side by side
common=(-G Ninja -DKTR_WERROR=ON)
case "$flavour" in
  linux) args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DKTR_SANITIZE=address,undefined") ;;
  tsan)  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTR_SANITIZE=thread) ;;
  fuzz)  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
               "-DKTR_SANITIZE=address,undefined" -DKTR_FUZZ=ON -DKTR_BUILD_TESTS=OFF -DKTR_BUILD_BENCH=OFF) ;;
  win)   args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKTR_BUILD_BENCH=OFF) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
dir="$root/$flavour"
if [ -f "$dir/CMakeCache.txt" ]; then
  # Configured before: the cache keeps the flavour's settings (CMake would
  # warn that a toolchain file given again is unused). Only new options need a
  # configure step; the build itself reconfigures when a CMakeLists changes.
  if [ "$#" -gt 0 ]; then cmake -S . -B "$dir" "$@"; fi
else
  cmake -S . -B "$dir" "${common[@]}" "${args[@]}" "$@"
fi
targets=()
# The fuzz flavour builds its targets only: a sanitized clang bundle would need
# the sanitizer runtime inside the host.
if [ "$flavour" = fuzz ]; then targets=(--target fuzz_targets); fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
