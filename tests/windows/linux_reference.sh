#!/usr/bin/env bash
# linux_reference.sh LINUX_BUILD OUT SCENE...: what the Windows host tests compare with,
# made by a Linux build of this repository: the sample character (OUT/samples), the script
# header `solidar header` prints (OUT/header.ash), and the pictures of each scene played by
# the same host compiled for Linux with libagssolidar.so (OUT/linux/); the same build's
# compare_pictures compares them with the Windows ones.
set -euo pipefail
build=$1
out=$2
shift 2
for file in solidar solidar_make_samples libagssolidar.so tests/windows/solidar_host tests/windows/compare_pictures; do
  if [ ! -e "$build/$file" ]; then
    echo "FAIL: $build/$file is missing: build the Linux build first (or configure with -DSOLIDAR_LINUX_BUILD=FOLDER)"
    exit 1
  fi
done
rm -rf "$out/samples" "$out/linux"
mkdir -p "$out/linux"
"$build/solidar_make_samples" "$out/samples" >/dev/null
"$build/solidar" header >"$out/header.ash"
for scene in "$@"; do
  "$build/tests/windows/solidar_host" "$build/libagssolidar.so" "$scene" "$out/samples" "$out/linux"
done
