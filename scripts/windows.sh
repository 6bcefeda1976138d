#!/usr/bin/env bash
# Cross-compiles agssolidar.dll for 32-bit Windows into build-win32/ and for 64-bit Windows
# into build-win64/ (Release, every warning an error), with mingw-w64 and the static
# libraries scripts/third_party.sh builds for each target once; with --test, runs each
# build's Windows tests (CTest label "windows", under Wine). A missing toolchain or Wine
# fails the build. JOBS sets the parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
for build in win32:i686-w64-mingw32 win64:x86_64-w64-mingw32; do
  folder=build-${build%%:*}
  target=${build#*:}
  cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSOLIDAR_WERROR=ON >/dev/null
  cmake --build "$folder" -j "$jobs"
  if [ "${1:-}" = --test ]; then
    ctest --test-dir "$folder" -L windows -j "$jobs" --output-on-failure
  fi
done
