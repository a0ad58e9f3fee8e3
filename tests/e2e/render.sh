#!/bin/bash
# End to end through `vev render` on the sample movies: every sample plays; two runs give
# identical frames; exit codes; messages on standard error; previews; scripted input; no file
# left behind.
#
# usage: tests/e2e/render.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
VEV=$PWD/$BUILD/apps/vev/vev
SAMPLES=$PWD/$BUILD/samples
[ -x "$VEV" ] || { echo "render.sh: no vev in $BUILD (build it first)" >&2; exit 1; }
[ -f "$SAMPLES/demo.vev" ] || { echo "render.sh: no sample movies in $SAMPLES (build target samples)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TMPDIR=$WORK/tmp          # the runs' private sound folders live here
mkdir -p "$TMPDIR"
export XDG_CONFIG_HOME=$WORK/config
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# render NAME ARGS...: runs vev render with a 20 s bound; sets RC, leaves stdout/stderr in $WORK/NAME.{out,err}
render() {
  local name=$1; shift
  timeout 20 "$VEV" render "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  RC=$?
}
expect_rc() {  # NAME WANT
  if [ "$RC" = "$2" ]; then pass "$1: exit $RC"; else fail "$1: exit $RC, wanted $2: $(head -c 400 "$WORK/$1.err")"; fi
}
count() { find "$1" -name 'frame-*.png' 2>/dev/null | wc -l; }

# ---- every sample plays, twice alike, and leaves nothing behind
for movie in "$SAMPLES"/*.vev; do
  name=$(basename "$movie" .vev)
  # The packed movie's own files stay where its archive unpacked them (its "packed" folder).
  before=$(ls "$SAMPLES" | grep -vx packed | sort)
  codes=""
  for run in 1 2; do
    render "$name-$run" "$movie" --size 640x480 --frames 40 --every 4 --clock 1234567 --out "$WORK/$name-$run" \
      --sound-log "$WORK/$name-$run.sounds"
    codes="$codes $RC"
    expect_rc "$name-$run" 0
  done
  [ "$codes" = " ${codes##* } ${codes##* }" ] || fail "$name: exit codes differ between runs:$codes"
  if [ "$(count "$WORK/$name-1")" != 10 ]; then fail "$name: $(count "$WORK/$name-1") frames written, wanted 10"; fi
  if diff -r "$WORK/$name-1" "$WORK/$name-2" >/dev/null && cmp -s "$WORK/$name-1.sounds" "$WORK/$name-2.sounds"; then
    pass "$name: two runs give identical frames and sounds"
  else
    fail "$name: two runs differ"
  fi
  if [ -s "$WORK/$name-1.err" ]; then fail "$name: unexpected messages: $(head -c 300 "$WORK/$name-1.err")"; fi
  after=$(ls "$SAMPLES" | grep -vx packed | sort)
  [ "$after" = "$before" ] || fail "$name: files left beside the movie: $(comm -13 <(echo "$before") <(echo "$after"))"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$name: temporary folder not cleaned: $(ls -A "$TMPDIR")"
done

# ---- the frames move: frame 1 and frame 40 of the demo differ
if cmp -s "$WORK/demo-1/frame-000004.png" "$WORK/demo-1/frame-000040.png"; then fail "demo: frames 4 and 40 are the same"; else pass "demo: the movie moves"; fi

# ---- depths and the GIF
for depth in 8 16 24; do
  render "depth$depth" "$SAMPLES/demo.vev" --size 800x600 --depth "$depth" --frames 12 --gif "$WORK/d$depth.gif" --out "$WORK/d$depth"
  expect_rc "depth$depth" 0
  head -c 6 "$WORK/d$depth.gif" 2>/dev/null | grep -q GIF89a && pass "depth $depth: GIF written" || fail "depth $depth: no GIF"
done

# ---- scripted input
render input0 "$SAMPLES/demo.vev" --size 640x480 --input-at 0 --out "$WORK/input0"
expect_rc input0 0
[ "$(count "$WORK/input0")" = 0 ] && [ ! -s "$WORK/input0.err" ] && pass "input during the load: no frame, no message" \
  || fail "input during the load: $(count "$WORK/input0") frames, messages: $(cat "$WORK/input0.err")"
render input5 "$SAMPLES/demo.vev" --size 640x480 --input-at 5 --frames 100 --out "$WORK/input5"
expect_rc input5 0
[ "$(count "$WORK/input5")" = 4 ] && pass "input before frame 5: four frames" || fail "input before frame 5: $(count "$WORK/input5") frames"

# ---- the preview
render preview "$SAMPLES/demo.vev" --preview 152x112 --out "$WORK/preview"
expect_rc preview 0
[ -f "$WORK/preview/preview.png" ] && [ "$(count "$WORK/preview")" = 0 ] && pass "preview: preview.png and no frames" \
  || fail "preview: $(ls "$WORK/preview")"
render preview-sparkle "$SAMPLES/sparkle.vev" --preview 100x80 --depth 8 --out "$WORK/preview8"
expect_rc preview-sparkle 0
[ -f "$WORK/preview8/preview.png" ] && pass "8-bit preview written" || fail "8-bit preview missing"

# ---- a display of no mode size: the movie at the largest mode that fits, scaled with black bars
# Each frame is the mode's frame scaled (nearest pixel), so the sprites are where they are at
# the mode; the bars stay black. 1152x864 fills the display (4:3), 1280x960 and 1366x768 do not.
for fit in "1152x864 1024x768 32" "1280x960 1152x882 32" "1366x768 1024x768 32" "1280x960 1152x882 8"; do
  read -r real mode depth <<<"$fit"
  render "fit-$real-$depth" "$SAMPLES/demo.vev" --size "$real" --depth "$depth" --frames 60 --every 30 \
    --clock 1234567 --out "$WORK/fit-$real-$depth"
  expect_rc "fit-$real-$depth" 0
  render "mode-$mode-$depth" "$SAMPLES/demo.vev" --size "$mode" --depth "$depth" --frames 60 --every 30 \
    --clock 1234567 --out "$WORK/mode-$mode-$depth"
  for n in 000030 000060; do
    if out=$(cd tests/e2e && python3 fit.py "$WORK/mode-$mode-$depth/frame-$n.png" "$WORK/fit-$real-$depth/frame-$n.png"); then
      pass "$real at depth $depth: frame $n is the $mode frame scaled, black bars round it"
    else
      fail "$real at depth $depth: $out"
    fi
  done
  # The movie moves on the scaled display as it does at the mode.
  if cmp -s "$WORK/fit-$real-$depth/frame-000030.png" "$WORK/fit-$real-$depth/frame-000060.png" 2>/dev/null ||
     [ ! -f "$WORK/fit-$real-$depth/frame-000060.png" ]; then
    fail "$real at depth $depth: frames 30 and 60 are the same"
  else
    pass "$real at depth $depth: the sprites move"
  fi
done

# ---- exit codes and messages
printf 'not a movie at all' >"$WORK/broken.vev"
render broken "$WORK/broken.vev" --frames 3
expect_rc broken 1  # an error box makes a run without an exit request fail
grep -qx '\[Error\] File is not valid Tessarin file ('"$WORK"'/broken.vev)' "$WORK/broken.err" &&
  grep -qxF "[Error] Errors occurred while loading the screensaver file: program will terminate ($WORK/broken.vev)" "$WORK/broken.err" &&
  pass "broken project: both messages on standard error" || fail "broken project messages: $(cat "$WORK/broken.err")"
# A project whose actor file is missing requests exit 1.
mkdir -p "$WORK/noactor"
cp "$SAMPLES/separate.vev" "$WORK/noactor/separate.vev"
render noactor "$WORK/noactor/separate.vev" --frames 3
expect_rc noactor 1
grep -q '^\[Error\]' "$WORK/noactor.err" && pass "missing actor file: message on standard error" || fail "missing actor: no message"

# ---- the over-desktop movie shows the given desktop
python3 - "$WORK/desk.bmp" <<'PY'
import struct, sys
w, h = 640, 480
stride = (3 * w + 3) // 4 * 4
rows = b"".join(bytes([30, 160, 200]) * w + b"\0" * (stride - 3 * w) for _ in range(h))  # blue, green, red
sys.stdout.flush()
open(sys.argv[1], "wb").write(b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) +
    struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows)
PY
render desktop "$SAMPLES/drift.vev" --size 640x480 --frames 1 --desktop "$WORK/desk.bmp" --out "$WORK/desktop"
expect_rc desktop 0
if python3 - "$WORK/desktop/frame-000001.png" <<'PY'
import sys, zlib, struct
data = open(sys.argv[1], "rb").read()
pos, idat, w = 8, b"", 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IHDR": w = struct.unpack(">I", data[pos + 8:pos + 12])[0]
    if kind == b"IDAT": idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
raw = zlib.decompress(idat)
# first row, filter byte then RGB; the corner is far from every mover at frame 1
row = raw[1:1 + 3 * w]
sys.exit(0 if tuple(row[0:3]) == (200, 160, 30) else 1)
PY
then pass "over desktop: the desktop shows"; else fail "over desktop: corner is not the desktop colour"; fi

# ---- a PNG desktop works as well as a BMP one
python3 - "$WORK/desk.png" <<'PY'
import struct, sys, zlib
w, h = 64, 48
raw = b"".join(b"\0" + bytes([200, 160, 30]) * w for _ in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
    chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
render desktop-png "$SAMPLES/drift.vev" --size 640x480 --frames 1 --desktop "$WORK/desk.png" --out "$WORK/desktop-png"
expect_rc desktop-png 0
printf 'not a picture' >"$WORK/desk.txt"
render desktop-bad "$SAMPLES/drift.vev" --frames 1 --desktop "$WORK/desk.txt"
[ "$RC" = 2 ] && grep -q 'neither a BMP nor a PNG' "$WORK/desktop-bad.err" && pass "a bad desktop picture: clear message" \
  || fail "bad desktop picture: exit $RC: $(cat "$WORK/desktop-bad.err")"

# ---- the profile's "N" silences every track; the trace goes to standard error
printf '[EnableSound]\nSoundsOn=N\n' >"$WORK/quiet.ini"
render quiet "$SAMPLES/demo.vev" --size 640x480 --frames 30 --profile "$WORK/quiet.ini" --sound-log "$WORK/quiet.sounds" --trace
expect_rc quiet 0
[ -f "$WORK/quiet.sounds" ] && [ ! -s "$WORK/quiet.sounds" ] && pass "SoundsOn=N: nothing played" || fail "SoundsOn=N: $(head -3 "$WORK/quiet.sounds")"
[ -s "$WORK/demo-1.sounds" ] && pass "sound on by default: the demo plays sounds" || fail "the demo played no sound"
grep -q 'Viewer claims started' "$WORK/quiet.err" && grep -q 'In Deinitialise' "$WORK/quiet.err" && pass "--trace: trace on standard error" \
  || fail "--trace: no trace"

# ---- usage errors
for bad in "--size 0x10" "--size 640" "--size 9000x10" "--depth 12" "--frames 0" "--frames abc" "--every 0" \
           "--input-at -1" "--bogus" "--preview 100x100" "--out"; do
  # shellcheck disable=SC2086
  render usage "$SAMPLES/demo.vev" $bad
  if [ "$RC" = 2 ] && grep -q '^usage: vev render' "$WORK/usage.err"; then pass "usage error: $bad"; else fail "usage error for '$bad': exit $RC"; fi
done
render noproject --frames 3
[ "$RC" = 2 ] && pass "no project: exit 2" || fail "no project: exit $RC"
render missing "$WORK/none.vev"
[ "$RC" = 2 ] && grep -q 'no such project' "$WORK/missing.err" && pass "missing project: clear message" || fail "missing project: exit $RC"
cp "$SAMPLES/demo.vev" "$WORK/demo.movie"
render wrongext "$WORK/demo.movie" --frames 2
[ "$RC" = 2 ] && grep -q 'name the project X.vev' "$WORK/wrongext.err" && pass "project not named .vev: clear message" || fail "wrong extension: exit $RC"

# ---- a progress line on a terminal only, redrawn in place and cleared; --quiet has none
if command -v script >/dev/null; then
  script -qec "'$VEV' render '$SAMPLES/demo.vev' --frames 20000" /dev/null >"$WORK/tty.out" 2>&1
  last=$(tr '\r' '\n' <"$WORK/tty.out" | tail -1)
  if grep -aqE $'\rvev render: frame [0-9]+ of 20000, [0-9.]+ frames/s, [0-9]+:[0-9]{2} left' "$WORK/tty.out" &&
     [ -z "$(echo "$last" | tr -d ' ')" ]; then
    pass "progress line on a terminal, cleared at the end"
  else
    fail "progress line: $(head -c 200 "$WORK/tty.out" | od -c | head -3)"
  fi
  script -qec "'$VEV' render '$SAMPLES/demo.vev' --frames 20000 --quiet" /dev/null >"$WORK/tty-quiet.out" 2>&1
  [ ! -s "$WORK/tty-quiet.out" ] && pass "--quiet: no progress line" || fail "--quiet: $(head -c 100 "$WORK/tty-quiet.out")"
  "$VEV" render "$SAMPLES/demo.vev" --frames 20000 2>"$WORK/notty.err" >/dev/null
  [ ! -s "$WORK/notty.err" ] && pass "no terminal: nothing on standard error" || fail "no terminal: $(head -c 100 "$WORK/notty.err")"
else
  echo "skip: progress line: script(1) is missing"
fi

if [ "$FAILS" != 0 ]; then echo "render.sh: $FAILS failure(s)" >&2; exit 1; fi
echo "render.sh: all passed"
