#!/usr/bin/env bash
# Installs what is missing, builds the three libraries and writes dist/solidar-VERSION.zip (VERSION is the project's,
# in CMakeLists.txt): the Linux library, both Windows DLLs, the script header, the guide,
# the sample character, the README for game developers (docs/package/README.txt), the
# licence and the licences of every library linked into the plugin.
#
#     scripts/package.sh
#
# The Linux library is built in build-package/ (Release), or taken from the build folder in
# SOLIDAR_LINUX_BUILD, which is built first; the DLLs by scripts/windows.sh. JOBS sets the
# parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${JOBS:-$(nproc)}
version=$(sed -n 's/^project(Solidar VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no project VERSION in CMakeLists.txt" >&2; exit 1; }
linux=${SOLIDAR_LINUX_BUILD:-build-package}

if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$linux" -j "$jobs" --target solidar solidar_tool solidar_make_samples
JOBS=$jobs scripts/windows.sh

name=solidar-$version
stage=dist/$name
rm -rf "$stage" "dist/$name.zip"
mkdir -p "$stage/linux-x86_64" "$stage/windows-x86" "$stage/windows-x64" "$stage/guide" "$stage/sample"
cp "$linux/libagssolidar.so" "$stage/linux-x86_64/"
cp build-win32/agssolidar.dll "$stage/windows-x86/"
cp build-win64/agssolidar.dll "$stage/windows-x64/"
"$linux/solidar" header >"$stage/solidar.ash"
cp docs/guide.md "$stage/guide/"
cp -r docs/images "$stage/guide/"
"$linux/solidar_make_samples" "$stage/sample" >/dev/null
sed "s/@VERSION@/$version/g" docs/package/README.txt >"$stage/README.txt"
cp LICENSE "$stage/"

# The same texts come with every target's build of a library; the Linux one's are taken
# (the build folders' default third-party folder, already built: this only lists it).
mapfile -t libraries < <(JOBS=$jobs scripts/third_party.sh build-third-party)
for library in "${libraries[@]}"; do
  mkdir -p "$stage/third-party/$(basename "$library")"
  cp "$library/notices/"* "$stage/third-party/$(basename "$library")/"
done
# The DLLs carry the start-up code and helpers of the mingw-w64 runtime.
mkdir -p "$stage/third-party/mingw-w64"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/third-party/mingw-w64/copyright"

(cd dist && zip -qrX "$name.zip" "$name")
# Everything the README names is in the package.
listing=$(unzip -Z1 "dist/$name.zip")
for entry in linux-x86_64/libagssolidar.so windows-x86/agssolidar.dll windows-x64/agssolidar.dll \
  solidar.ash guide/guide.md sample/hero.ms3d sample/hero.png sample/toon.shd sample/room.png \
  README.txt LICENSE third-party/mingw-w64/copyright; do
  grep -qx "$name/$entry" <<<"$listing" || { echo "package: $entry is missing" >&2; exit 1; }
done
for library in "${libraries[@]}"; do
  grep -q "^$name/third-party/$(basename "$library")/." <<<"$listing" ||
    { echo "package: no licence of $(basename "$library")" >&2; exit 1; }
done
echo "dist/$name.zip"
