#!/usr/bin/env bash
# Sets up, builds both bundles, and restores the generated example recording
# through the Linux bundle with the project's offline host.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh linux
./scripts/build.sh win
mkdir -p out
host=build/linux/tools/host/tessaloom-host
"$host" example out/example.wav --seconds 4
"$host" render build/linux/TessaloomVQ.vst3 out/example.wav out/example-restored.wav
echo
echo "Bundles:  build/linux/TessaloomVQ.vst3 (Linux x86_64)"
echo "          build/win/TessaloomVQ.vst3 (Windows x64)"
echo "Example:  out/example.wav"
echo "Restored: out/example-restored.wav"
echo
echo "Today the plug-in removes the rumble only: DeClick, DeCrackle and Noise"
echo "Reduction pass the audio through until they are built."
