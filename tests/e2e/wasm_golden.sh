#!/bin/bash
# The golden frames against the WebAssembly build: vev.js render under node must give the very
# table of the native build (tests/e2e/golden.txt), frames, sound logs and messages alike. The
# sample movies come from the native build, which makes them; the table is never rewritten here.
# Then damaged and hostile input: the bounds of tests/e2e/limits.sh hold for vev.js too (pipes and
# folders refused at once, worst-case movies within their memory and time), and damaged movies
# give the native build's status, messages and frames exactly.
#
# usage: tests/e2e/wasm_golden.sh [WASM_BUILD_DIR] [NATIVE_BUILD_DIR]
#        (defaults build/wasm and build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
WASM=${1:-build/wasm}
NATIVE=${2:-build/default}
case $WASM in /*) ;; *) WASM=$PWD/$WASM ;; esac
case $NATIVE in /*) ;; *) NATIVE=$PWD/$NATIVE ;; esac
VEVJS=$WASM/apps/vev/vev.js
NODE=$(command -v node || command -v nodejs || true)
[ -n "$NODE" ] || { echo "wasm_golden.sh: no node on this machine" >&2; exit 1; }
[ -f "$VEVJS" ] && [ -f "${VEVJS%.js}.wasm" ] || { echo "wasm_golden.sh: no vev.js in $WASM (build the wasm preset)" >&2; exit 1; }
[ -f "$NATIVE/samples/demo.vev" ] || { echo "wasm_golden.sh: no sample movies in $NATIVE/samples (build it first)" >&2; exit 1; }

# golden.sh runs BUILD/apps/vev/vev on BUILD/samples: a build folder of our own whose vev is
# vev.js under node. Node 20's fetch cannot load a file's wasm, so the glue reads it from disk.
BUILD=$(mktemp -d)
trap 'rm -rf "$BUILD"' EXIT
mkdir -p "$BUILD/apps/vev"
ln -s "$NATIVE/samples" "$BUILD/samples"
FETCH_FLAG=
if "$NODE" --no-experimental-fetch -e 0 2>/dev/null; then FETCH_FLAG=--no-experimental-fetch; fi
cat >"$BUILD/apps/vev/vev" <<WRAP
#!/bin/sh
exec "$NODE" $FETCH_FLAG "$VEVJS" "\$@"
WRAP
chmod +x "$BUILD/apps/vev/vev"

FAILS=0
bash tests/e2e/golden.sh "$BUILD" || FAILS=$((FAILS + 1))
bash tests/e2e/limits.sh "$BUILD" >"$BUILD/limits.log" 2>&1 || { cat "$BUILD/limits.log" >&2; FAILS=$((FAILS + 1)); }
tail -n 1 "$BUILD/limits.log"

# Damaged movies, made from the samples: each is played by both builds, which must agree.
BAD=$BUILD/bad
mkdir -p "$BAD/folder.vev"
cp "$NATIVE/samples/demo.vev" "$NATIVE/samples/packed.vev" "$BAD/"
python3 - "$BAD" <<'PY'
import random, sys
bad = sys.argv[1]
r = random.Random(7)
demo = open(f"{bad}/demo.vev", "rb").read()
packed = open(f"{bad}/packed.vev", "rb").read()
def put(name, data):
    open(f"{bad}/{name}.vev", "wb").write(data)
put("empty", b"")
put("header", demo[:6])
put("truncated", demo[: len(demo) // 3])
put("truncated-packed", packed[: len(packed) // 2])
put("garbage", bytes(r.randrange(256) for _ in range(5000)))
for n in range(3):
    d = bytearray(demo)
    for _ in range(40):
        d[r.randrange(len(d))] = r.randrange(256)
    put(f"flipped{n}", bytes(d))
    d = bytearray(packed)
    for _ in range(40):
        d[r.randrange(64, len(d))] = r.randrange(256)
    put(f"flipped-packed{n}", bytes(d))
PY
rm -f "$BAD/demo.vev" "$BAD/packed.vev"
# play VEV TAG MOVIE: status, messages and frame hashes of a short run, as one text. Both builds
# play a fresh copy in the same folder, so that the paths in their messages are the same (a
# packed movie unpacks beside itself).
play() {
  local vev=$1 tag=$2 movie=$3 out rc
  out=$BAD/out-$tag-$(basename "$movie" .vev)
  rm -rf "$BAD/run"
  mkdir -p "$out" "$BAD/run"
  [ -f "$movie" ] && cp "$movie" "$BAD/run/"
  (cd "$BAD/run" && timeout 60 "$vev" render "$(basename "$movie")" --frames 30 --every 10 --clock 1234567 \
    --out "$out" >/dev/null 2>"$out.err")
  rc=$?
  echo "status $rc"
  cat "$out.err"
  for f in "$out"/frame-*.png; do
    [ -f "$f" ] && echo "$(basename "$f") $(python3 tests/e2e/pixels.py "$f" | cut -d' ' -f1)"
  done
}
for movie in "$BAD"/*.vev "$BAD/missing.vev"; do
  name=$(basename "$movie" .vev)
  play "$NATIVE/apps/vev/vev" native "$movie" >"$BAD/$name.native"
  play "$BUILD/apps/vev/vev" wasm "$movie" >"$BAD/$name.wasm"
  if ! diff "$BAD/$name.native" "$BAD/$name.wasm" >"$BAD/$name.diff"; then
    echo "FAIL: $name plays differently in the wasm build (< native, > wasm):" >&2
    cat "$BAD/$name.diff" >&2
    FAILS=$((FAILS + 1))
  elif grep -q "^status 1[2-9][0-9]" "$BAD/$name.wasm"; then
    echo "FAIL: $name: $(head -n 1 "$BAD/$name.wasm") (stopped or crashed)" >&2
    FAILS=$((FAILS + 1))
  fi
done
echo "ok: $(ls "$BAD"/*.native | wc -l) damaged movies compared with the native build"
[ $FAILS = 0 ] && echo "wasm_golden.sh: all passed" || { echo "wasm_golden.sh: $FAILS failed" >&2; exit 1; }
