#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer (leak checks included) and every
# warning an error, and runs every test, the real engine's included: the AGS kit must be at
# SOLIDAR_AGS_KIT or beside the repository (scripts/ags_kit.sh), or they fail. Then builds
# both Windows DLLs and runs their tests under Wine (scripts/windows.sh). JOBS sets the
# builds' and the tests' parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${JOBS:-$(nproc)}
kit=$(scripts/ags_kit.sh)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DSOLIDAR_SANITIZE=ON -DSOLIDAR_WERROR=ON \
  -DSOLIDAR_REQUIRE_AGS_KIT=ON "-DSOLIDAR_AGS_KIT=$kit" >/dev/null
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
ctest --test-dir build-test -j "$jobs" --output-on-failure
scripts/windows.sh --test
