#!/usr/bin/env bash
# Installs the Debian 12 packages Solidar needs that are missing (run as root, or sudo).
set -euo pipefail
packages=(cmake g++ clang make pkg-config dpkg-dev patch liballegro4-dev libloadpng4-dev libjpgalleg4-dev libpng-dev libjpeg-dev libgif-dev
          nlohmann-json3-dev libassimp-dev googletest libgtest-dev libbenchmark-dev assimp-testmodels allegro4-doc
          libsdl2-2.0-0 libogg0 libvorbis0a libvorbisfile3 libtheora0 valgrind)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
