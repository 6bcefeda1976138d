#!/usr/bin/env bash
# Installs what is missing, builds, and renders the bundled sample scene to a GIF.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
mkdir -p out
build/solidar preview samples/scene.json -o out/scene.gif
echo "wrote out/scene.gif"
