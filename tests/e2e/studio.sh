#!/bin/bash
# The studio page in a real browser: builds the page (web/build.sh), makes the folder of
# pictures and sounds that make.sh makes, the native movies vev new and vev make write for it,
# vev render's frames of a tuned one and a few damaged files, serves everything on 127.0.0.1
# and runs tests/web/studio.test.mjs in the system's Chromium, headless.
#
# usage: tests/e2e/studio.sh [--screenshot] [BUILD_DIR]   (the native build; build/default)
#   --screenshot  also writes docs/media/studio.png, the studio with the demo movie open
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SHOT=
if [ "${1:-}" = --screenshot ]; then
  SHOT=$ROOT/docs/media/studio.png
  mkdir -p "$ROOT/docs/media"
  shift
fi
BUILD=${1:-build/default}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
NAME=studio.sh
. tests/e2e/web_common.sh
web_prelude

# The folder make.sh makes, by its own fixtures function.
# shellcheck disable=SC1090
source <(sed -n '/^fixtures() {/,/^}/p' tests/e2e/make.sh)
FIX=$SITE/fixtures
REF=$SITE/ref
mkdir -p "$FIX" "$REF"
fixtures "$FIX/cast"

# A folder with JPEG pictures: a backdrop and an actor, from cjpeg where the machine has it.
if command -v cjpeg >/dev/null; then
  mkdir -p "$FIX/photos"
  cp "$FIX/cast/cat.png" "$FIX/photos/"
  python3 - "$WORK" <<'PY'
import sys
d = sys.argv[1]
def ppm(path, w, h, pixel):
    with open(path, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (w, h) + bytes(b for y in range(h) for x in range(w) for b in pixel(x, y)))
ppm(f'{d}/backdrop.ppm', 160, 120, lambda x, y: (x, y * 2, 120))
ppm(f'{d}/photo.ppm', 24, 24, lambda x, y: (250 if (x // 6 + y // 6) % 2 else 30, 10 * x, 10 * y))
PY
  cjpeg -quality 85 "$WORK/backdrop.ppm" >"$FIX/photos/backdrop.jpg"
  cjpeg -quality 85 "$WORK/photo.ppm" >"$FIX/photos/photo.jpg"
fi

# What the command line makes of each folder, run from the folder's parent as a user would.
for folder in cast photos; do
  [ -d "$FIX/$folder" ] || continue
  (cd "$FIX" && "$VEV" new "$folder" -o "$WORK/$folder.vev" >/dev/null) ||
    { echo "studio.sh: vev new $folder failed" >&2; exit 1; }
  cp "$WORK/$folder.vev" "$REF/$folder.vev"
  cp "$WORK/$folder.json" "$REF/$folder.json"
done

# The tuned movie: the manifest with fewer, faster movers in another style, rebuilt by vev make,
# and the frame vev render draws after FRAMES frames.
FRAMES=150
python3 - "$WORK" <<'PY'
import json, sys
d = sys.argv[1]
edits = {
    'tuned': lambda j: j['settings'].update(MoverCount=3),
    # The other controls, as the page's tests set them.
    'fitted': lambda j: j['backdrop'].update(fit='letterbox', size='800x600'),
    'keyed': lambda j: j['actors'][1].update(key_bgr=[0, 0, 220], tolerance=20),
    'styled': lambda j: (j['settings'].update(MotionStyle=4, BackgroundColour='#336699', RotateActors=1),
                         j.update(loop_background=True)),
}
for name, edit in edits.items():
    j = json.load(open(f'{d}/cast.json'))
    edit(j)
    open(f'{d}/{name}.json', 'w').write(json.dumps(j, indent=2) + '\n')
PY
for tuned in fitted keyed styled; do
  (cd "$WORK" && "$VEV" make $tuned.json -o $tuned.vev >/dev/null) || { echo "studio.sh: vev make $tuned failed" >&2; exit 1; }
  cp "$WORK/$tuned.vev" "$REF/"
done
(cd "$WORK" && "$VEV" make tuned.json -o tuned.vev >/dev/null)
cp "$WORK/tuned.vev" "$REF/tuned.vev"
"$VEV" render "$WORK/tuned.vev" --size 1024x768 --depth 32 --frames $FRAMES --every $FRAMES --clock 1234567 \
  --out "$WORK/frames" >/dev/null 2>&1 || { echo "studio.sh: vev render failed" >&2; exit 1; }
python3 tests/web/png_rgb.py "$WORK/frames/frame-$(printf %06d $FRAMES).png"
mv "$WORK/frames/frame-$(printf %06d $FRAMES).rgb" "$REF/tuned.rgb"

# A sample to open and save again.
cp "$BUILD/samples/demo.vev" "$FIX/demo.vev"

# Damaged files, one a folder beside the good ones: each is refused with its name.
python3 - "$FIX" <<'PY'
import os, shutil, struct, sys, zlib
fix = sys.argv[1]
def folder(name, file, data):
    d = f'{fix}/bad-{name}'
    shutil.copytree(f'{fix}/cast', d)
    with open(f'{d}/{file}', 'wb') as f:
        f.write(data)
cat = open(f'{fix}/cast/cat.png', 'rb').read()
bird = open(f'{fix}/cast/bird.gif', 'rb').read()
folder('png', 'cat.png', cat[:60])
folder('gif', 'bird.gif', bird[:40])
folder('zero', 'empty.png', b'')
# A 40 x 40 24-bit BMP that ends a few rows in.
w = h = 40
stride = w * 3
bmp = b'BM' + struct.pack('<IHHI', 54 + stride * h, 0, 0, 54) + struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, stride * h, 0, 0, 0, 0)
folder('bmp', 'short.bmp', bmp + bytes(stride * 3))
# 50 megapixels of one colour, small files: one too wide for the picture readers (refused), one
# within their limits that unpacks to 150 MB of pixels (taken, as vev new takes it).
def big_png(w, h):
    comp = zlib.compressobj(9)
    row = b'\0' + bytes(w * 3)
    idat = b''.join(comp.compress(row) for _ in range(h)) + comp.flush()
    chunk = lambda k, b: struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', idat) + chunk(b'IEND', b''))
folder('wide', 'wide.png', big_png(40000, 1250))
folder('huge', 'huge.png', big_png(10000, 5000))
# Three of the largest square the readers take (268 MB of pixels each): more than the studio's
# memory holds.
folder('toolarge', 'largest1.png', big_png(9450, 9450))
for n in (2, 3):
    shutil.copy(f'{fix}/bad-toolarge/largest1.png', f'{fix}/bad-toolarge/largest{n}.png')
PY
# The names of each folder's files, for the page to fetch.
python3 - "$FIX" <<'PY'
import json, os, sys
fix = sys.argv[1]
index = {d: sorted(os.listdir(f'{fix}/{d}')) for d in os.listdir(fix) if os.path.isdir(f'{fix}/{d}')}
json.dump(index, open(f'{fix}/index.json', 'w'), indent=1)
PY

RC=0
web_serve studio.html

VEV_WEB_URL=http://127.0.0.1:$PORT VEV_WEB_SITE=$SITE VEV_STUDIO_FRAMES=$FRAMES VEV_STUDIO_SHOT=$SHOT \
  VEV_STUDIO_DOWNLOADS=$WORK/downloads CHROMIUM=$(command -v chromium) \
  timeout 300 node --test --test-concurrency=1 tests/web/studio.test.mjs || RC=$?
exit $RC
