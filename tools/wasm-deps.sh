#!/bin/bash
# What the WebAssembly build needs: Debian's emscripten (apt-get) and the libraries vev links
# (zlib, libpng, giflib, libjpeg), compiled for wasm from Debian's own source packages, because
# Debian ships no wasm builds and the compiler's ports would download their sources from outside
# the package registry.
#
# usage: tools/wasm-deps.sh [--bench] [PREFIX]
#   PREFIX   default build/wasm-deps, where the wasm preset looks; another one is given to it as
#            -DVEV_WASM_DEPS=PREFIX
#   --bench  also Google Benchmark, for the benchmarks under node (-DVEV_BENCH=ON); left out by
#            default, since its configure step alone takes half a minute
#
# The sources come through a private apt source list and state folder under PREFIX, so the
# machine's own apt setup is left as it is. A second run finds the stamp and returns at once.
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=0
if [ "${1:-}" = --bench ]; then
  BENCH=1
  shift
fi
PREFIX=${1:-$PWD/build/wasm-deps}
case $PREFIX in /*) ;; *) PREFIX=$PWD/$PREFIX ;; esac
# The source packages, by the names Debian's archive knows them; bump STAMP when the list or
# the build below changes.
PACKAGES="zlib libpng1.6 giflib"
STAMP=$PREFIX/.done-zlib-libpng-giflib-1

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

if ! command -v emcc >/dev/null 2>&1; then
  echo "wasm-deps: installing emscripten"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q emscripten
fi

BENCH_STAMP=$PREFIX/.done-benchmark-1
if [ $BENCH = 1 ]; then
  PACKAGES="$PACKAGES benchmark"
fi
# libjpeg (JPEG backdrops and frames) came after the others: a stamp of its own, so that a
# prefix made before it gains it without the rest being built again.
JPEG_STAMP=$PREFIX/.done-libjpeg-turbo-1
JPEG_DONE=0
if [ -f "$JPEG_STAMP" ] && [ -f "$PREFIX/lib/libjpeg.a" ]; then
  JPEG_DONE=1
else
  PACKAGES="$PACKAGES libjpeg-turbo"
fi
LIBS_DONE=0
if [ -f "$STAMP" ] && [ -f "$PREFIX/lib/libz.a" ] && [ -f "$PREFIX/lib/libpng16.a" ] &&
  [ -f "$PREFIX/lib/libgif.a" ]; then
  LIBS_DONE=1
fi
if [ $LIBS_DONE = 1 ] && [ $JPEG_DONE = 1 ] && { [ $BENCH = 0 ] || [ -f "$BENCH_STAMP" ]; }; then
  echo "wasm-deps: ready in $PREFIX"
  exit 0
fi

SRC=$PREFIX/src
APT=$PREFIX/apt
mkdir -p "$SRC" "$APT/lists/partial" "$PREFIX/lib" "$PREFIX/include"

# Only the source indexes of the machine's own Debian release are needed. The security archive
# carries the patched releases, but a mirror may lack some of them: each package then comes from
# the release itself.
CODENAME=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
printf 'deb-src http://deb.debian.org/debian %s main\n' "$CODENAME" >"$APT/release.list"
{ cat "$APT/release.list"
  printf 'deb-src http://deb.debian.org/debian-security %s-security main\n' "$CODENAME"; } >"$APT/all.list"
mkdir -p "$APT/cache/archives/partial" "$APT/release-lists/partial"
apt_src() { # apt_src LIST LISTS-DIR ARGS...
  local list=$1 lists=$2
  shift 2
  apt-get -q -o "Dir::Etc::SourceList=$list" -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$lists" \
    -o "Dir::Cache=$APT/cache" -o APT::Sandbox::User=root "$@"
}

fetched() { [ -f "$SRC/$1.dsc-path" ]; }
INDEXED=0
for pkg in $PACKAGES; do
  fetched "$pkg" && continue
  if [ $INDEXED = 0 ]; then
    echo "wasm-deps: fetching the source indexes"
    { apt_src "$APT/all.list" "$APT/lists" update && apt_src "$APT/release.list" "$APT/release-lists" update; } \
      >"$APT/update.log" 2>&1 ||
      { cat "$APT/update.log" >&2; echo "wasm-deps: apt-get update of the source indexes failed" >&2; exit 1; }
    INDEXED=1
  fi
  echo "wasm-deps: fetching the source package $pkg"
  rm -rf "$SRC/$pkg.d"
  mkdir -p "$SRC/$pkg.d"
  if ! (cd "$SRC/$pkg.d" && apt_src "$APT/all.list" "$APT/lists" source --download-only "$pkg") >"$APT/$pkg.log" 2>&1; then
    rm -rf "$SRC/$pkg.d"
    mkdir -p "$SRC/$pkg.d"
    (cd "$SRC/$pkg.d" && apt_src "$APT/release.list" "$APT/release-lists" source --download-only "$pkg") \
      >>"$APT/$pkg.log" 2>&1 || { cat "$APT/$pkg.log" >&2; echo "wasm-deps: apt-get source $pkg failed" >&2; exit 1; }
  fi
  ls "$SRC/$pkg.d"/*.dsc >"$SRC/$pkg.dsc-path"
done

# One library's source with Debian's patches applied, unpacked fresh.
unpack() {
  local name=$1 dir=$SRC/$1-build
  rm -rf "$dir"
  dpkg-source -x --no-check "$(cat "$SRC/$name.dsc-path")" "$dir" >/dev/null ||
    { echo "wasm-deps: dpkg-source could not unpack $name" >&2; exit 1; }
  echo "$dir"
}

JOBS=$(nproc)
[ "$JOBS" -gt 6 ] && JOBS=6
CFLAGS_WASM=(-O2)

# compile_all OUT FLAGS... -- SOURCES...: every source to OUT/NAME.o, a few at a time.
compile_all() {
  local out=$1 flags=() n=0
  shift
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$out"
  for f in "$@"; do
    emcc "${CFLAGS_WASM[@]}" "${flags[@]}" -c "$f" -o "$out/$(basename "$f" .c).o" &
    n=$((n + 1))
    if [ $((n % JOBS)) = 0 ]; then wait_all; fi
  done
  wait_all
}
# wait for every compile started; fail if any failed.
wait_all() {
  local pid
  for pid in $(jobs -p); do wait "$pid" || { echo "wasm-deps: a compile failed" >&2; exit 1; }; done
}

build_benchmark() {
  echo "wasm-deps: building Google Benchmark"
  local dir
  dir=$(unpack benchmark)
  # The Debian source has no git version to find: the release's own number is used instead.
  emcmake cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGIT_VERSION=0.0.0 \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_INSTALL_DOCS=OFF -DCMAKE_INSTALL_PREFIX="$PREFIX" >"$dir.log" 2>&1 &&
    ninja -C "$dir/build" -j "$JOBS" install >>"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; echo "wasm-deps: Google Benchmark did not build" >&2; exit 1; }
  rm -rf "$dir" "$dir.log" "$SRC"/*.orig.tar.*
  touch "$BENCH_STAMP"
}

build_jpeg() {
  echo "wasm-deps: building libjpeg"
  local dir
  dir=$(unpack libjpeg-turbo)
  # The plain C library only: no SIMD (no wasm assembly), no TurboJPEG API. Its configure step
  # cannot run a wasm test program to learn the size of size_t: wasm32 has 4 bytes.
  emcmake cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    >"$dir.log" 2>&1 &&
    ninja -C "$dir/build" -j "$JOBS" jpeg-static >>"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; echo "wasm-deps: libjpeg did not build" >&2; exit 1; }
  cp "$dir/build/libjpeg.a" "$PREFIX/lib/libjpeg.a"
  cp "$dir/jpeglib.h" "$dir/jmorecfg.h" "$dir/jerror.h" "$dir/build/jconfig.h" "$PREFIX/include/"
  rm -rf "$dir" "$dir.log" "$SRC"/*.orig.tar.*
  touch "$JPEG_STAMP"
}

if [ $LIBS_DONE = 1 ]; then
  # Only libjpeg or the benchmark library was asked for on top of what is there.
  [ $JPEG_DONE = 1 ] || build_jpeg
  [ $BENCH = 0 ] || [ -f "$BENCH_STAMP" ] || build_benchmark
  echo "wasm-deps: ready in $PREFIX"
  exit 0
fi

echo "wasm-deps: building zlib"
ZDIR=$(unpack zlib)
(cd "$ZDIR" && compile_all "$ZDIR/obj" -I"$ZDIR" -DHAVE_UNISTD_H -DHAVE_STDARG_H -- adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c \
  gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
rm -f "$PREFIX/lib/libz.a"
emar rcs "$PREFIX/lib/libz.a" "$ZDIR"/obj/*.o
cp "$ZDIR/zlib.h" "$ZDIR/zconf.h" "$PREFIX/include/"

echo "wasm-deps: building libpng"
PDIR=$(unpack libpng1.6)
# The prebuilt configuration header of the release stands in for running its configure script.
cp "$PDIR/scripts/pnglibconf.h.prebuilt" "$PDIR/pnglibconf.h"
(cd "$PDIR" && compile_all "$PDIR/obj" -I"$PDIR" -I"$PREFIX/include" -DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0 -- png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c \
  pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
rm -f "$PREFIX/lib/libpng16.a" "$PREFIX/lib/libpng.a"
emar rcs "$PREFIX/lib/libpng16.a" "$PDIR"/obj/*.o
cp "$PDIR/png.h" "$PDIR/pngconf.h" "$PDIR/pnglibconf.h" "$PREFIX/include/"

echo "wasm-deps: building giflib"
GDIR=$(unpack giflib)
(cd "$GDIR" && compile_all "$GDIR/obj" -I"$GDIR" -- dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c \
  gif_hash.c openbsd-reallocarray.c quantize.c)
rm -f "$PREFIX/lib/libgif.a"
emar rcs "$PREFIX/lib/libgif.a" "$GDIR"/obj/*.o
cp "$GDIR/gif_lib.h" "$PREFIX/include/"

# dpkg-source leaves copies of the upstream tarballs beside the folders it unpacks into.
rm -rf "$ZDIR" "$PDIR" "$GDIR" "$SRC"/*.orig.tar.*
touch "$STAMP"
[ $JPEG_DONE = 1 ] || build_jpeg
if [ $BENCH = 1 ]; then build_benchmark; fi
echo "wasm-deps: ready in $PREFIX"
