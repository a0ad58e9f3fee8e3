#!/bin/sh
# End to end with `vev render`: every sample movie plays a few hundred frames and ends with
# exit status 0 when the scripted input arrives; a fixed-style movie renders identical frames
# on two runs. (That the random style differs between runs only through its clock seed is
# checked in process, where the clock can be fixed: tests/actors/movie_test.cpp.)
# Usage: tests/e2e/movers.sh BUILD_DIR
set -u
BUILD=${1:?usage: movers.sh BUILD_DIR}
BUILD=$(cd "$BUILD" && pwd)
VEV="$BUILD/apps/vev/vev"
SAMPLES="$BUILD/samples"
[ -x "$VEV" ] || { echo "movers.sh: $VEV not built" >&2; exit 1; }
[ -f "$SAMPLES/demo.vev" ] || { echo "movers.sh: samples not built in $SAMPLES" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vev-movers-e2e.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

render() {  # render SAMPLE OUTDIR [extra options]
  sample=$1
  out=$2
  shift 2
  mkdir -p "$out"
  timeout 300 "$VEV" render "$SAMPLES/$sample.vev" --size 640x480 --frames 300 --every 50 --out "$out" \
    --profile "$WORK/profile.ini" "$@" >"$out/stdout" 2>"$out/stderr"
}

for sample in demo separate packed drift wander burst sparkle random; do
  [ -f "$SAMPLES/$sample.vev" ] || { fail "$sample.vev missing"; continue; }
  render "$sample" "$WORK/$sample-a"
  status=$?
  if [ "$status" -ne 0 ]; then
    fail "$sample: exit status $status ($(head -c 300 "$WORK/$sample-a/stderr"))"
  fi
  for n in 000050 000150 000300; do
    [ -s "$WORK/$sample-a/frame-$n.png" ] || fail "$sample: frame-$n.png not written"
  done
  [ -e "$WORK/$sample-a/frame-000049.png" ] && fail "$sample: --every 50 wrote frame 49"
  # Movers move: the frames differ over time.
  cmp -s "$WORK/$sample-a/frame-000050.png" "$WORK/$sample-a/frame-000300.png" &&
    fail "$sample: frame 50 and frame 300 are identical"
  if [ "$sample" != random ]; then
    render "$sample" "$WORK/$sample-b"
    for f in "$WORK/$sample-a"/frame-*.png; do
      cmp -s "$f" "$WORK/$sample-b/$(basename "$f")" || fail "$sample: $(basename "$f") differs between two runs"
    done
  fi
  echo "ok: $sample"
done

# 8-bit palette screens play the same movies.
render demo "$WORK/demo-8" --depth 8
[ $? -eq 0 ] || fail "demo at 8 bits: exit status"
render demo "$WORK/demo-8b" --depth 8
cmp -s "$WORK/demo-8/frame-000300.png" "$WORK/demo-8b/frame-000300.png" || fail "demo at 8 bits differs between runs"

if [ "$failures" -ne 0 ]; then
  echo "movers.sh: $failures failure(s)" >&2
  exit 1
fi
echo "movers.sh: all passed"
