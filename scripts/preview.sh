#!/usr/bin/env bash
# Installs what is missing, builds, writes the sample character and renders the bundled
# sample scene to a GIF.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
mkdir -p samples/assets out
build/solidar_make_samples samples/assets >/dev/null
build/solidar preview samples/scene.json -o out/scene.gif
echo "wrote out/scene.gif"
