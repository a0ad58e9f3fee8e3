#!/bin/bash
# Builds the browser player into one static folder that any static server can serve: the player
# module (wasm), the page, the element, the samples, the MIDI synthesiser and its soundfont.
#
# usage: web/build.sh [--serve [PORT]]   (the folder: build/web/site, or $VEV_WEB_SITE)
#
# The player module comes from the tree's wasm preset (tools/wasm-deps.sh first); the samples
# from the native build (build/default, or $VEV_NATIVE_BUILD), made first when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SERVE=0
PORT=8080
while [ $# -gt 0 ]; do
  case $1 in
    --serve) SERVE=1; if [ "${2:-}" != "" ] && [[ $2 =~ ^[0-9]+$ ]]; then PORT=$2; shift; fi ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "build.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
JOBS=${JOBS:-6}
SITE=${VEV_WEB_SITE:-$ROOT/build/web/site}
NATIVE=${VEV_NATIVE_BUILD:-$ROOT/build/default}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
need_packages() {
  local missing=()
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [ ${#missing[@]} = 0 ] && return 0
  echo "build.sh: installing ${missing[*]}"
  as_root apt-get update -q >/dev/null
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
}
need_packages emscripten timgm6mb-soundfont
command -v npm >/dev/null || need_packages npm

# The samples, from the native build.
if [ ! -f "$NATIVE/samples/demo.vev" ]; then
  echo "build.sh: building the native samples in $NATIVE"
  if [ "$NATIVE" = "$ROOT/build/default" ]; then
    cmake --preset default >/dev/null
  else
    cmake -S "$ROOT" -B "$NATIVE" >/dev/null
  fi
  cmake --build "$NATIVE" -j "$JOBS" --target samples >/dev/null
fi

# The player and studio modules, from the tree's wasm build.
bash tools/wasm-deps.sh >/dev/null
cmake --preset wasm >/dev/null
WASM_BUILD=$ROOT/build/wasm
cmake --build "$WASM_BUILD" -j "$JOBS" --target vev-core vev-studio
CORE=$(find "$WASM_BUILD" -name vev-core.wasm -path '*site*' | head -1)
[ -f "$CORE" ] || { echo "build.sh: the player module was not built" >&2; exit 1; }

# The synthesiser, from the npm registry (no browser, no download at run time).
if [ ! -f web/node_modules/js-synthesizer/dist/js-synthesizer.min.js ]; then
  (cd web && npm ci --no-audit --no-fund >/dev/null)
fi

# The folder.
rm -rf "$SITE.new"
mkdir -p "$SITE.new/samples" "$SITE.new/synth"
cp "$(dirname "$CORE")"/vev-core.js "$(dirname "$CORE")"/vev-core.wasm "$SITE.new/"
cp "$(dirname "$CORE")"/vev-studio.js "$(dirname "$CORE")"/vev-studio.wasm "$SITE.new/"
cp web/studio.html web/studio.js web/studio.css "$SITE.new/"
cp web/index.html web/app.js web/vev-player.js web/vev-sound.js web/style.css web/icon.svg \
  web/manifest.webmanifest "$SITE.new/"
cp src/platform/resources/builtin102.bmp "$SITE.new/builtin.bmp"
cp web/node_modules/js-synthesizer/dist/js-synthesizer.min.js "$SITE.new/synth/"
cp web/node_modules/js-synthesizer/externals/libfluidsynth-2.4.6.js "$SITE.new/synth/libfluidsynth.js"
cp /usr/share/sounds/sf2/TimGM6mb.sf2 "$SITE.new/synth/gm.sf2"
cp "$NATIVE"/samples/*.vev "$SITE.new/samples/"
[ -d "$NATIVE/samples/separate" ] && cp -r "$NATIVE/samples/separate" "$SITE.new/samples/"
(cd "$SITE.new/samples" && ls *.vev | python3 -c '
import json, sys
names = [n.strip() for n in sys.stdin if n.strip()]
print(json.dumps([{"file": n, "title": n[:-4].capitalize()} for n in names], indent=1))' >index.json)
# The offline list: everything but the soundfont, which is kept once MIDI first plays.
LIST=$(cd "$SITE.new" && find . -type f ! -name sw.js ! -name gm.sf2 | sort | sed 's|^\./||' |
  python3 -c 'import json, sys; print(json.dumps(["./"] + [l.strip() for l in sys.stdin]))')
BUILD_ID=$(cat "$SITE.new"/*.js "$SITE.new"/*.wasm | sha256sum | cut -c1-12)
python3 -c '
import sys
src = open("web/sw.js").read().replace("BUILD_ID", sys.argv[2]).replace("FILE_LIST", sys.argv[3])
open(sys.argv[1], "w").write(src)' "$SITE.new/sw.js" "$BUILD_ID" "$LIST"
rm -rf "$SITE"
mv "$SITE.new" "$SITE"
echo "build.sh: the page is in $SITE"

if [ $SERVE = 1 ]; then
  echo "build.sh: serving on http://127.0.0.1:$PORT/ (Ctrl-C ends)"
  exec python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$SITE"
fi
