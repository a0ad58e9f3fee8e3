#!/bin/bash
# Renders the README's pictures from the sample movies: the opening animation and one short
# animation per motion style. Every picture is a fixed frame range of a headless run with a fixed
# clock and a private profile, so a run gives the same bytes each time; tests/e2e/gallery.sh
# checks the committed ones against a fresh run.
#
# usage: tools/gallery.sh [BUILD_DIR] [--out DIR]   (default build/default, docs/media)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build/default
OUT=$ROOT/docs/media
while [ $# -gt 0 ]; do
  case $1 in
    --out) [ $# -ge 2 ] || { echo "gallery.sh: --out needs a folder" >&2; exit 2; }; OUT=$2; shift ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "gallery.sh: unknown option $1" >&2; exit 2 ;;
    *) BUILD=$1 ;;
  esac
  shift
done
# Folders given on the command line are taken from the current folder.
case $BUILD in /*) ;; *) BUILD=$PWD/$BUILD ;; esac
case $OUT in /*) ;; *) OUT=$PWD/$OUT ;; esac
cd "$ROOT"
VEV=$BUILD/apps/vev/vev
[ -x "$VEV" ] || { echo "gallery.sh: no vev in $BUILD (build it first)" >&2; exit 1; }
[ -f "$BUILD/samples/demo.vev" ] || { echo "gallery.sh: no sample movies in $BUILD/samples" >&2; exit 1; }
command -v convert >/dev/null || { echo "gallery.sh: needs ImageMagick's convert (apt-get install imagemagick)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "gallery.sh: needs python3" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A private profile and temporary folder: the user's saved settings must not change the movies.
export TMPDIR=$WORK/tmp XDG_CONFIG_HOME=$WORK/config HOME=$WORK/home
mkdir -p "$TMPDIR" "$XDG_CONFIG_HOME" "$HOME"
# The movies that name separate files find them from the current folder, and a packed one unpacks
# beside itself: they play from a private copy of the samples.
cp -r "$BUILD/samples" "$WORK/samples"
mkdir -p "$OUT"

# A desktop for the movie that plays over it: a plain blue desktop with two windows, made here so
# it is the same picture on every machine.
python3 - "$WORK/desktop.bmp" <<'EOF'
import struct, sys
w, h = 200, 150
def colour(x, y):
    for (l, t, r, b, title) in ((14, 16, 118, 86, (40, 60, 140)), (84, 60, 186, 132, (110, 40, 90))):
        if l <= x < r and t <= y < b:
            if x in (l, r - 1) or y in (t, b - 1):
                return (60, 60, 60)
            return title if y < t + 9 else (222, 222, 214)
    return (30, 110, 130) if y < h - 12 else (170, 170, 170)
rows = bytearray()
pad = (4 - w * 3 % 4) % 4
for y in range(h - 1, -1, -1):
    for x in range(w):
        r, g, b = colour(x, y)
        rows += bytes((b, g, r))
    rows += b"\0" * pad
head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + info + rows)
EOF

# One picture: NAME MOVIE WxH FIRST COUNT STEP [vev render options...]. Frames FIRST, FIRST+STEP,
# ... (COUNT of them) of the movie at that screen size, one GIF frame each at 25 per second,
# all on one palette made from every frame (no dithering: it would shimmer from frame to frame).
picture() {
  local name=$1 movie=$2 size=$3 first=$4 count=$5 step=$6
  shift 6
  local frames=$WORK/$name last=$((first + (count - 1) * step))
  mkdir -p "$frames"
  if ! (cd "$WORK/samples" && "$VEV" render "$movie" --size "$size" --frames "$last" --clock 1234567 \
        --quiet --out "$frames" "$@" >"$frames.log" 2>&1); then
    echo "gallery.sh: vev render $movie failed:" >&2
    cat "$frames.log" >&2
    return 1
  fi
  local list=() n
  for ((n = first; n <= last; n += step)); do list+=("$frames/$(printf 'frame-%06d.png' "$n")"); done
  convert -delay 4 "${list[@]}" +dither +remap -layers Optimize -loop 0 "$WORK/$name.gif"
  mv "$WORK/$name.gif" "$OUT/$name.gif"
  printf '%-10s %7d bytes\n' "$name.gif" "$(stat -c %s "$OUT/$name.gif")"
}

picture demo      demo.vev     320x240 800 75 4
picture bounce    demo.vev     200x150 800 75 4
picture fall      separate.vev 200x150 60 75 4
picture whirlpool packed.vev   200x150 360 75 4
picture drift     drift.vev    200x150 300 75 4 --desktop "$WORK/desktop.bmp"
picture wander    wander.vev   200x150 400 75 4
picture burst     burst.vev    200x150 40 75 4
picture sparkle   sparkle.vev  200x150 1 60 1
