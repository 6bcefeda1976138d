#!/usr/bin/env bash
# Installs what is missing, builds the tool, the plugin and the sample generator, writes the
# sample character and its room and renders the bundled sample scene to a GIF. JOBS sets
# the build's parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --linux
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target solidar_tool solidar_make_samples
mkdir -p samples/assets out
build/solidar_make_samples samples/assets >/dev/null
build/solidar preview samples/scene.json -o out/scene.gif
echo "wrote out/scene.gif"
