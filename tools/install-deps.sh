#!/bin/bash
# Installs everything the build and the tests need on Debian 12 (run as root).
# usage: tools/install-deps.sh [demo]   (demo: only what building and playing the demo needs)
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
APT="apt-get -o DPkg::Lock::Timeout=600 -y -q"
PACKAGES=(
  build-essential cmake ninja-build clang libclang-rt-14-dev python3
  googletest libgtest-dev libbenchmark-dev
  zlib1g-dev libpng-dev libgif-dev nlohmann-json3-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev
  libsdl2-dev libsdl2-mixer-dev libjack-jackd2-dev libsdl2-ttf-dev fonts-dejavu-core
  xvfb xdotool x11-utils x11-apps imagemagick
  wine wine64 libgl1-mesa-dri
  xscreensaver xscreensaver-data nsis
)
if [ "${1:-}" = demo ]; then
  PACKAGES=(
    build-essential cmake ninja-build python3 googletest libgtest-dev libbenchmark-dev
    zlib1g-dev libpng-dev libgif-dev nlohmann-json3-dev
    libsdl2-dev libsdl2-mixer-dev libjack-jackd2-dev libsdl2-ttf-dev fonts-dejavu-core
  )
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $APT update
  # With recommends, as the machines the suites were measured on have them.
  $APT install "${missing[@]}"
fi
