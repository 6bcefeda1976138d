#!/usr/bin/env bash
# Builds the static, position-independent Allegro 4.4 (with its loadpng and jpgalleg add-ons),
# libpng, zlib, libjpeg and meshoptimizer that the shipped plugin carries inside it:
#
#     scripts/third_party.sh DIR [TARGET]
#
# TARGET is i686-w64-mingw32 or x86_64-w64-mingw32 for a Windows build with Debian's
# mingw-w64 (cmake/toolchain-TARGET.cmake); without it the libraries are built for this
# machine. Each library comes from its Debian 12 source package, fetched with apt-get through
# an apt configuration of its own in DIR/apt (the machine's package sources are left alone),
# is built with its own build system and installed into DIR/NAME-VERSION/ (include/, lib/),
# or DIR/TARGET/NAME-VERSION/ for a Windows target. A library already there is reused: the
# folder is complete once it holds notices/ (the licence texts the package ships) and .built,
# written last, so changing a version below builds that library again (for each target) and
# nothing else. Prints the five folders, Allegro's first and then in link order (libjpeg,
# libpng, zlib), meshoptimizer's last; CMake configure runs it (SOLIDAR_THIRD_PARTY). JOBS sets the parallelism
# (default: every core).
set -euo pipefail
root=$(mkdir -p "$1" && cd "$1" && pwd)
target=${2:-}
jobs=${JOBS:-$(nproc)}
toolchains=$(cd "$(dirname "$0")/../cmake" && pwd)
prefixes=$root
cross=()
if [ -n "$target" ]; then
  [ -f "$toolchains/toolchain-$target.cmake" ] ||
    { echo "third_party: no toolchain for $target (cmake/toolchain-$target.cmake)" >&2; exit 1; }
  command -v "$target-gcc-win32" >/dev/null ||
    { echo "third_party: $target-gcc-win32 is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  prefixes=$root/$target
  cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchains/toolchain-$target.cmake")
else
  cross=(-DCMAKE_C_COMPILER=cc)
fi

# Upstream versions of the bookworm source packages; the fetched package must carry them.
zlib_version=1.2.13
png_version=1.6.39
jpeg_version=2.1.5
allegro_version=4.4.3.1
meshoptimizer_version=0.18

# One build at a time per folder: build folders configured at once share it.
exec 9>"$root/.lock"
flock 9

apt_options=()
apt_ready=0
private_apt() {
  [ "$apt_ready" -eq 0 ] || return 0
  local apt=$root/apt
  mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/state/lists/partial" \
    "$apt/cache/archives/partial"
  echo "deb-src http://deb.debian.org/debian bookworm main" >"$apt/etc/sources.list"
  apt_options=(-o "Dir::Etc::SourceList=$apt/etc/sources.list"
    -o "Dir::Etc::SourceParts=$apt/etc/sources.list.d"
    -o "Dir::Etc::Preferences=$apt/etc/preferences"
    -o "Dir::Etc::PreferencesParts=$apt/etc/preferences.d"
    -o "Dir::State=$apt/state" -o "Dir::State::status=$apt/state/status"
    -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
  touch "$apt/state/status"
  apt-get "${apt_options[@]}" -qq --error-on=any update ||
    { echo "third_party: apt-get update of bookworm's sources failed (network?)" >&2; exit 1; }
  apt_ready=1
}

# fetch PACKAGE UPSTREAM_VERSION: unpacks the source package (Debian's patches applied) into
# a fresh work folder and sets tree to the path of its source tree.
tree=
fetch() {
  local package=$1 version=$2 work=$root/work/${target:-native}/$1
  private_apt
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get "${apt_options[@]}" -qq source "$package" >/dev/null 2>&1) || {
    echo "third_party: apt-get source $package failed (network?)" >&2
    exit 1
  }
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "*-$version*" | head -n 1)
  if [ -z "$tree" ]; then
    echo "third_party: $package in bookworm is no longer $version:" \
      "$(cd "$work" && ls -d */)" >&2
    exit 1
  fi
}

# cmake_configure SOURCE BUILD [OPTIONS...]: configures a static, position-independent Release.
cmake_configure() {
  local source=$1 build=$2
  shift 2
  CFLAGS= CXXFLAGS= LDFLAGS= cmake -S "$source" -B "$build" -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    "${cross[@]}" -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >"$build.log" 2>&1 ||
    { tail -n 30 "$build.log" >&2; exit 1; }
}

cmake_build() {
  local build=$1
  shift
  cmake --build "$build" -j "$jobs" "$@" >>"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; exit 1; }
}

built() { [ -f "$prefixes/$1/.built" ] && [ -d "$prefixes/$1/notices" ]; }

# finish NAME TREE NOTICE...: keeps the licence texts a copy of the library must carry
# (notices/, for the package) and marks the library built.
finish() {
  local name=$1 tree=$2 notice
  shift 2
  mkdir -p "$prefixes/$name/notices"
  for notice in "$@"; do
    cp "$tree/$notice" "$prefixes/$name/notices/$(tr / - <<<"$notice")"
  done
  ls "$(dirname "$tree")"/*.dsc | xargs -n 1 basename >"$prefixes/$name/.built"
  rm -rf "$(dirname "$tree")"
  echo "third_party: built $name${target:+ for $target}" >&2
}

build_zlib() {
  local name=zlib-$zlib_version prefix=$prefixes/zlib-$zlib_version
  built "$name" && return 0
  fetch zlib "$zlib_version"
  rm -rf "$prefix"
  # zlib's own configure, as Debian builds it: its CMake build needs the Windows resource
  # files the Debian source leaves out. For Windows it is told only the compiler, as it
  # refuses a mingw host; the static library needs nothing more.
  local tools=()
  [ -z "$target" ] || tools=(CC="$target-gcc-win32" AR="$target-ar" RANLIB="$target-ranlib")
  (cd "$tree" && env "${tools[@]}" CFLAGS="-O2 -fPIC" ./configure --static --prefix="$prefix" >"$tree/build.log" 2>&1 &&
    make -j "$jobs" libz.a >>"$tree/build.log" 2>&1 && make install >>"$tree/build.log" 2>&1) ||
    { tail -n 30 "$tree/build.log" >&2; exit 1; }
  finish "$name" "$tree" LICENSE
}

build_png() {
  local name=libpng-$png_version prefix=$prefixes/libpng-$png_version zlib=$prefixes/zlib-$zlib_version
  built "$name" && return 0
  fetch libpng1.6 "$png_version"
  rm -rf "$prefix"
  cmake_configure "$tree" "$tree/build" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a"
  cmake_build "$tree/build"
  cmake --install "$tree/build" >>"$tree/build.log"
  finish "$name" "$tree" LICENSE
}

build_jpeg() {
  local name=libjpeg-turbo-$jpeg_version prefix=$prefixes/libjpeg-turbo-$jpeg_version
  built "$name" && return 0
  fetch libjpeg-turbo "$jpeg_version"
  rm -rf "$prefix" && mkdir -p "$prefix/include" "$prefix/lib"
  # The libjpeg 6.2 interface, as Debian's libjpeg62-turbo; no SIMD, which would need nasm.
  cmake_configure "$tree" "$tree/build" -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  # The library alone: the rest of the build is its command-line programs.
  cmake_build "$tree/build" --target jpeg-static
  cp "$tree/build/libjpeg.a" "$prefix/lib/"
  cp "$tree/jpeglib.h" "$tree/jmorecfg.h" "$tree/jerror.h" "$tree/build/jconfig.h" "$prefix/include/"
  finish "$name" "$tree" LICENSE.md README.ijg
}

build_allegro() {
  local name=allegro-$allegro_version prefix=$prefixes/allegro-$allegro_version
  local png=$prefixes/libpng-$png_version zlib=$prefixes/zlib-$zlib_version
  built "$name" && return 0
  fetch allegro4.4 "$allegro_version"
  # Debian makes the add-ons shared whatever SHARED says; undone, they follow it again.
  patch -s -R -p1 -d "$tree" <"$tree/debian/patches/fix_addons_shared_linkage.patch"
  rm -rf "$prefix"
  # No system drivers: the plugin runs Allegro with SYSTEM_NONE, drawing into memory bitmaps.
  cmake_configure "$tree" "$tree/build" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSHARED=OFF -DWANT_MODULES=OFF -DWANT_X11=OFF -DWANT_ALSA=OFF -DWANT_OSS=OFF \
    -DWANT_JACK=OFF -DWANT_SGIAUDIO=OFF -DWANT_LINUX_CONSOLE=OFF -DWANT_ALLEGROGL=OFF \
    -DWANT_LOGG=OFF -DWANT_LOADPNG=ON -DWANT_JPGALLEG=ON -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF \
    -DWANT_TESTS=OFF -DWANT_DOCS=OFF \
    -DPNG_PNG_INCLUDE_DIR="$png/include" -DPNG_LIBRARY="$png/lib/libpng16.a" \
    -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a"
  cmake_build "$tree/build"
  cmake --install "$tree/build" >>"$tree/build.log"
  for lib in alleg loadpng jpgalleg; do
    [ -f "$prefix/lib/lib$lib.a" ] || { echo "third_party: no static lib$lib.a in $prefix/lib" >&2; exit 1; }
  done
  finish "$name" "$tree" docs/txt/license.txt addons/loadpng/LICENSE.txt addons/jpgalleg/license.txt
}

build_meshoptimizer() {
  local name=meshoptimizer-$meshoptimizer_version prefix=$prefixes/meshoptimizer-$meshoptimizer_version
  built "$name" && return 0
  fetch meshoptimizer "$meshoptimizer_version"
  rm -rf "$prefix"
  # The library alone: gltfpack and the demo are programs of their own.
  cmake_configure "$tree" "$tree/build" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DMESHOPT_BUILD_SHARED_LIBS=OFF -DMESHOPT_BUILD_DEMO=OFF -DMESHOPT_BUILD_GLTFPACK=OFF
  cmake_build "$tree/build"
  cmake --install "$tree/build" >>"$tree/build.log"
  [ -f "$prefix/lib/libmeshoptimizer.a" ] ||
    { echo "third_party: no static libmeshoptimizer.a in $prefix/lib" >&2; exit 1; }
  finish "$name" "$tree" LICENSE.md
}

build_zlib
build_png
build_jpeg
build_allegro
build_meshoptimizer
rm -rf "$root/work"
printf '%s\n' "$prefixes/allegro-$allegro_version" "$prefixes/libjpeg-turbo-$jpeg_version" \
  "$prefixes/libpng-$png_version" "$prefixes/zlib-$zlib_version" \
  "$prefixes/meshoptimizer-$meshoptimizer_version"
