#!/bin/bash
# Coarse bounds on what a small movie file can cost: movies under 1 MB generated as worst cases
# (pictures whose header claims far more than the file holds, one real picture of nearly 1 MB,
# sizes and variations at the 32-bit limit, turned copies of a wide picture) must each play 5
# frames of `vev render` within 1 GiB of peak memory and 5 seconds, at 8 and at 32 bits. Pipes
# and folders named as inputs are refused at once.
#
# usage: tests/e2e/limits.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
case $BUILD in /*) ;; *) BUILD=$PWD/$BUILD ;; esac
VEV=$BUILD/apps/vev/vev
[ -x "$VEV" ] || { echo "limits.sh: no vev in $BUILD (build it first)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "limits.sh: python3 is needed to generate the movies" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TMPDIR=$WORK/tmp XDG_CONFIG_HOME=$WORK/config
mkdir -p "$TMPDIR"
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }
MAX_KB=$((1024 * 1024))
MAX_SECONDS=5
# A hard stop well above the bounds, so that a regression fails here rather than hanging.
STOP_SECONDS=60

python3 - "$WORK" <<'PY'
import struct, sys
out = sys.argv[1]

def name(s):
    b = s.encode()
    return struct.pack("<I", len(b)) + b

def bmp1(width, height, rows=True):
    stride = (width + 31) // 32 * 4
    table = struct.pack("<8B", 255, 255, 255, 0, 0, 0, 0, 0)
    off = 14 + 40 + len(table)
    pixels = bytes([0x5A]) * (stride * height) if rows else b""
    head = struct.pack("<2sIHHI", b"BM", off + stride * height, 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, stride * height, 0, 0, 2, 0)
    return head + info + table + pixels

ORDER = ["MoverCount", "SizePercent", "Heading", "PickBias", "Lifetime", "SceneLifetime", "EntryDelay",
         "SizeVariation", "HeadingVariation", "Speed", "SpeedVariation", "TurnRate", "SpinRate", "PauseChance",
         "ReverseChance", "MotionStyle", "BackgroundMode", "RandomPick", "BackgroundColour", "DoubleSpeed",
         "RotateActors", "FaceDirection"]

def movie(file, picture, **settings):
    s = dict(MoverCount=512, SizePercent=100, Heading=0, PickBias=0, Lifetime=100, SceneLifetime=100,
             EntryDelay=0, SizeVariation=0, HeadingVariation=0, Speed=5, SpeedVariation=0, TurnRate=0,
             SpinRate=7, PauseChance=0, ReverseChance=0, MotionStyle=0, BackgroundMode=2, RandomPick=0,
             BackgroundColour=0, DoubleSpeed=0, RotateActors=0, FaceDirection=0)
    s.update(settings)
    data = struct.pack("<HHH", 0x1234, 1, 1) + struct.pack("<II", 1, 0)  # embedded, not over the desktop
    data += name("") * 4 + struct.pack("<I", 0) + struct.pack("<I", 0)  # names, no loop, no tracks
    data += name("") + struct.pack("<I", 0)  # no backdrop
    data += name("") + struct.pack("<I", 1)  # no preview picture
    data += b"".join(struct.pack("<I", s[k] & 0xFFFFFFFF) for k in ORDER)
    actor = struct.pack("<HHH", 0x1234, 1, 2) + struct.pack("<8I", 1, 0, 0, 255, 0, 255, 0, 1) + b"a"
    actor += name("f\0") + picture
    data += struct.pack("<I", 1) + actor
    assert len(data) < 1000000, file
    with open(f"{out}/{file}", "wb") as f:
        f.write(data)

movie("header-only.vev", bmp1(8212, 2540, rows=False))            # a 62-byte header claims 8212 x 2540
movie("whole-picture.vev", bmp1(8000, 992))                         # a real 1-bit picture of 0.99 MB
movie("whole-picture-grown.vev", bmp1(8000, 992), MotionStyle=2)    # the same, whirlpool (grows 1.4x)
movie("item-sized.vev", bmp1(4000, 1984))                           # sprites of about the largest item
movie("items-sized.vev", bmp1(2000, 2000), SizePercent=90)          # a few large sprites at once
movie("turned-wide.vev", bmp1(8000, 1), RotateActors=1)             # 16 turned squares 8000 wide
movie("turned-square.vev", bmp1(2800, 2800), RotateActors=1)        # 16 turned copies of 2800 x 2800
movie("size-variation.vev", bmp1(32, 32), SizeVariation=0x7FFFFFFF)
movie("size-percent.vev", bmp1(32, 32), SizePercent=0x7FFFFFFF)
movie("size-zero.vev", bmp1(32, 32), SizePercent=0, SizeVariation=150)
movie("size-negative.vev", bmp1(32, 32), SizePercent=-50, SizeVariation=150)
PY
[ $? = 0 ] || { echo "limits.sh: cannot generate the movies" >&2; exit 1; }

# run NAME ARGS...: vev render under the hard stop; sets RC, SECONDS_TAKEN and PEAK_KB.
run() {
  local name=$1; shift
  local start end
  start=$(date +%s.%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$WORK/$name.rss" timeout $STOP_SECONDS "$VEV" render "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
    RC=$?
    PEAK_KB=$(tail -1 "$WORK/$name.rss" | tr -dc 0-9)
  else
    timeout $STOP_SECONDS "$VEV" render "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
    local pid=$! peak=0 now
    while kill -0 $pid 2>/dev/null; do
      now=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null || true)
      [ -n "$now" ] && [ "$now" -gt "$peak" ] && peak=$now
      sleep 0.05
    done
    wait $pid
    RC=$?
    PEAK_KB=$peak
  fi
  end=$(date +%s.%N)
  SECONDS_TAKEN=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}')
}

for movie in "$WORK"/*.vev; do
  name=$(basename "$movie" .vev)
  for depth in 8 32; do
    tag=$name-$depth
    run "$tag" "$movie" --frames 5 --depth "$depth" --out "$WORK/out-$tag"
    what="$tag: exit $RC, ${SECONDS_TAKEN} s, ${PEAK_KB:-?} KB"
    if [ "$RC" -ge 124 ] && [ "$RC" -ne 89 ]; then
      fail "$what (stopped or crashed): $(head -c 300 "$WORK/$tag.err")"
    elif [ -z "${PEAK_KB:-}" ] || [ "$PEAK_KB" -gt $MAX_KB ]; then
      fail "$what: more than 1 GiB"
    elif awk -v s="$SECONDS_TAKEN" -v m=$MAX_SECONDS 'BEGIN {exit !(s > m)}'; then
      fail "$what: more than $MAX_SECONDS s"
    else
      pass "$what"
    fi
  done
done

# What each worst case is: damaged pictures fail with the reader's message; sizes at the edge play.
grep -q "Invalid BMP File (too short)" "$WORK/header-only-8.err" || fail "header-only: no damaged-picture message"
for name in size-variation size-percent size-zero size-negative whole-picture item-sized items-sized; do
  for depth in 8 32; do
    [ "$(find "$WORK/out-$name-$depth" -name 'frame-*.png' 2>/dev/null | wc -l)" = 5 ] ||
      fail "$name-$depth: did not play its 5 frames: $(head -c 300 "$WORK/$name-$depth.err")"
    grep -q "requested exit code" "$WORK/$name-$depth.err" && fail "$name-$depth: $(grep 'requested exit code' "$WORK/$name-$depth.err")"
  done
done

# Pipes and folders named as inputs: refused at once, never waited on.
mkfifo "$WORK/pipe.vev"
mkdir "$WORK/folder.vev"
cp "$WORK/size-zero.vev" "$WORK/plain.vev"
check_refused() {  # NAME COMMAND...
  local name=$1; shift
  timeout 10 "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  local rc=$?
  if [ $rc = 124 ]; then fail "$name: waited on a pipe"; elif [ $rc = 0 ]; then fail "$name: accepted"; else pass "$name: refused ($(head -1 "$WORK/$name.err"))"; fi
}
check_refused info-pipe "$VEV" info "$WORK/pipe.vev"
check_refused unpack-pipe "$VEV" unpack "$WORK/pipe.vev" "$WORK/unpacked"
check_refused render-pipe "$VEV" render "$WORK/pipe.vev" --frames 1 --out "$WORK/out-pipe"
grep -q "is not a regular file" "$WORK/info-pipe.err" || fail "info-pipe: $(cat "$WORK/info-pipe.err")"
check_refused info-folder "$VEV" info "$WORK/folder.vev"
grep -q "is not a regular file" "$WORK/info-folder.err" || fail "info-folder: $(cat "$WORK/info-folder.err")"
timeout 10 "$VEV" render "$WORK/plain.vev" --frames 1 --profile "$WORK/pipe.vev" --out "$WORK/out-profile" \
  >/dev/null 2>"$WORK/profile.err"
rc=$?
[ $rc = 124 ] && fail "render --profile PIPE: waited on the pipe" || pass "render --profile PIPE: exit $rc"

[ $FAILS = 0 ] && echo "limits.sh: all passed" || { echo "limits.sh: $FAILS failed" >&2; exit 1; }
