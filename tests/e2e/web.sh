#!/bin/bash
# The browser player in a real browser: builds the page (web/build.sh), renders the native
# reference frames with vev render, serves everything on 127.0.0.1 and runs the browser tests
# (tests/web/browser.test.mjs) in the system's Chromium, headless.
#
# usage: tests/e2e/web.sh [BUILD_DIR]   (the native build with vev and the samples; build/default)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${1:-build/default}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
NAME=web.sh
. tests/e2e/web_common.sh
web_prelude

# The native frames: frame 300 of every sample at both depths, as raw RGB.
mkdir -p "$SITE/ref" "$SITE/fixtures" "$SITE/tests" "$WORK/samples"
cp tests/web/harness.html "$SITE/tests/"
cp -r "$BUILD/samples/"*.vev "$BUILD/samples/separate" "$WORK/samples/"
for movie in "$WORK"/samples/*.vev; do
  name=$(basename "$movie" .vev)
  for depth in 32 8; do
    out=$WORK/frames/$name-$depth
    mkdir -p "$out"
    "$VEV" render "$movie" --size 1024x768 --depth $depth --frames 300 --every 300 --clock 1234567 \
      --out "$out" >/dev/null 2>&1 || { echo "web.sh: vev render $name $depth failed" >&2; exit 1; }
    python3 tests/web/png_rgb.py "$out/frame-000300.png"
    mv "$out/frame-000300.rgb" "$SITE/ref/$name-$depth.rgb"
  done
done

# Hostile files, and what the native player says of each.
python3 - "$SITE/fixtures" "$BUILD/samples/demo.vev" <<'PY'
import sys, zipfile
out, demo = sys.argv[1], sys.argv[2]
data = open(demo, 'rb').read()
open(f'{out}/zero.vev', 'wb').close()
open(f'{out}/damaged.vev', 'wb').write(data[:len(data) // 3])
# A packed movie whose one entry inflates to 300 MB (300 KB packed).
with zipfile.ZipFile(f'{out}/bomb.vev', 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('TSNxxx.vev', 'w', force_zip64=False) as f:
        block = bytes(1 << 20)
        for _ in range(300):
            f.write(block)
# The same, declaring its full size as the packer does (the last four bytes).
open(f'{out}/bomb-declared.vev', 'wb').write(open(f'{out}/bomb.vev', 'rb').read() + (300 << 20).to_bytes(4, 'little'))
PY
python3 - "$VEV" "$SITE/fixtures" "$SITE/ref/messages.json" <<'PY'
import json, subprocess, sys
vev, fixtures, out = sys.argv[1:]
seen = {}
for name in ['zero.vev', 'damaged.vev', 'bomb.vev']:
    r = subprocess.run([vev, 'render', f'{fixtures}/{name}', '--frames', '1', '--out', f'{fixtures}/../tmp-{name}'],
                       capture_output=True, text=True, timeout=60)
    seen[name] = '\n'.join(l for l in r.stderr.splitlines() if l.startswith(('[Error] ', '[Information] ')))
json.dump(seen, open(out, 'w'), indent=1)
PY
rm -rf "$SITE"/tmp-*

# The folder of a movie kept in separate files, as a user would pick it.
mkdir -p "$WORK/separate-folder"
cp -r "$BUILD/samples/separate.vev" "$BUILD/samples/separate" "$WORK/separate-folder/"

RC=0
web_serve index.html

VEV_WEB_URL=http://127.0.0.1:$PORT VEV_WEB_SITE=$SITE VEV_WEB_SEPARATE_DIR=$WORK/separate-folder \
  VEV_WEB_FIGURES=${VEV_WEB_FIGURES:-$WORK/figures.json} CHROMIUM=$(command -v chromium) \
  timeout 300 node --test --test-concurrency=1 tests/web/browser.test.mjs || RC=$?
echo "web.sh: figures: $(cat "${VEV_WEB_FIGURES:-$WORK/figures.json}" 2>/dev/null | tr -d '\n ')"
exit $RC
