#!/bin/bash
# The golden frames against the WebAssembly build: vev.js render under node must give the very
# table of the native build (tests/e2e/golden.txt), frames, sound logs and messages alike. The
# sample movies come from the native build, which makes them; the table is never rewritten here.
#
# usage: tests/e2e/wasm_golden.sh [WASM_BUILD_DIR] [NATIVE_BUILD_DIR]
#        (defaults build/wasm and build/default)
set -euo pipefail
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

bash tests/e2e/golden.sh "$BUILD"
