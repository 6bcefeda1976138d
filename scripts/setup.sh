#!/usr/bin/env bash
# Installs the Debian 12 packages Solidar needs that are missing (run as root, or sudo):
# the Linux build's, and for the Windows DLLs and the package mingw-w64 (both targets),
# Wine, whose 32-bit half (wine32) comes from the i386 architecture, added here when missing,
# xvfb and xauth (a display for the windows the tests open under Wine) and zip. With
# --linux, the Linux build's only.
set -euo pipefail
packages=(cmake g++ clang make pkg-config dpkg-dev patch liballegro4-dev libloadpng4-dev libjpgalleg4-dev libpng-dev libjpeg-dev libgif-dev
          nlohmann-json3-dev libassimp-dev googletest libgtest-dev libbenchmark-dev assimp-testmodels allegro4-doc
          libsdl2-2.0-0 libogg0 libvorbis0a libvorbisfile3 libtheora0 valgrind)
windows=1
[ "${1:-}" = --linux ] && windows=0
[ "$windows" -eq 0 ] || packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386 xvfb xauth zip)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
update=0
if [ "$windows" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  update=1
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$update" -eq 1 ]; then
  $sudo apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
