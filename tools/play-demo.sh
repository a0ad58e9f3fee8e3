#!/bin/bash
# Plays the demo movie: in a window with vevsaver where a display exists and vevsaver is built,
# else renders it headless with `vev render` to an animated GIF and PNG frames and says where.
# Builds what is missing first (preset "default", in build/default).
#
# usage: tools/play-demo.sh [--render] [FRAMES]
#   --render   render to files even when a display exists
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${VEV_BUILD_DIR:-build/default}
RENDER=0
FRAMES=300
for arg in "$@"; do
  case "$arg" in
    --render) RENDER=1 ;;
    ''|*[!0-9]*) echo "usage: tools/play-demo.sh [--render] [FRAMES]" >&2; exit 2 ;;
    *) FRAMES=$arg ;;
  esac
done

VEV=$BUILD/apps/vev/vev
SAVER=$BUILD/apps/vevsaver/vevsaver
DEMO=$BUILD/samples/demo.vev

if [ ! -x "$VEV" ] || [ ! -f "$DEMO" ]; then
  # A fresh machine first gets the packages the build needs.
  # shellcheck source=tools/packages.sh
  . tools/packages.sh
  if command -v apt-get >/dev/null && [ -n "$(vev_missing_packages demo)" ]; then
    echo "== installing the packages the build needs"
    if [ "$(id -u)" = 0 ]; then bash tools/install-deps.sh demo; else sudo bash tools/install-deps.sh demo; fi
  fi
  echo "== building vev and the sample movies in $BUILD"
  if [ ! -f "$BUILD/build.ninja" ]; then
    # The SDL saver is optional: without SDL2 the rest still builds.
    cmake --preset default -B "$BUILD" >/dev/null 2>&1 || cmake --preset default -B "$BUILD" -DVEV_SDL=OFF >/dev/null
  fi
  targets="vev samples"
  if grep -q 'build apps/vevsaver/vevsaver' "$BUILD/build.ninja" 2>/dev/null; then targets="$targets vevsaver"; fi
  # shellcheck disable=SC2086
  cmake --build "$BUILD" -j "${VEV_JOBS:-$(nproc)}" --target $targets
fi

if [ "$RENDER" = 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$SAVER" ]; then
  echo "== playing $DEMO in a window (a key, a mouse button or closing the window ends it)"
  exec "$SAVER" --window "$DEMO"
fi

OUT=$ROOT/out/demo
rm -rf "$OUT"
mkdir -p "$OUT"
echo "== no display (or no vevsaver): rendering $FRAMES frames of the demo headless"
"$VEV" render "$DEMO" --size 640x480 --frames "$FRAMES" --every 30 --out "$OUT" --gif "$OUT/demo.gif" \
  --sound-log "$OUT/sounds.log"
echo "animated GIF: $OUT/demo.gif"
echo "PNG frames:   $OUT/frame-*.png (every 30th frame)"
echo "sounds:       $OUT/sounds.log (what would have played, frame by frame)"
