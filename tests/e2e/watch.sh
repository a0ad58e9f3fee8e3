#!/bin/bash
# End to end for vevsaver --window --watch under Xvfb: the movie of a manifest plays; a good
# edit plays the new version; a broken edit keeps the last good movie playing, says why on
# standard error and in a banner over the window's picture; mending it takes the banner away;
# SIGTERM ends the watcher and its player at once with nothing left behind. Also: the banner is
# drawn for the window only, never into what the movie draws.
#
# usage: tests/e2e/watch.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
NAME=watch.sh
. tests/e2e/saver_x11.sh
saver_x11_prelude "xvfb x11-apps imagemagick" Xvfb xwd convert compare python3
[ -n "${WATCH_KEEP:-}" ] && trap 'cp "$WORK"/*.png "$WATCH_KEEP"/ 2>/dev/null; saver_x11_cleanup' EXIT
export MAGICK_TEMPORARY_PATH=$WORK/magick  # not in TMPDIR, which must end empty
mkdir -p "$MAGICK_TEMPORARY_PATH"

# One 640x480 screen: a 640x480 window without a window manager covers it exactly.
start_x 640x480 24

# share COLOUR FILE GEOMETRY: the fraction (0 to 1) of the area's pixels that are COLOUR.
share() {
  convert "$2" -crop "$3" +repage -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:mean]' info: 2>/dev/null ||
    echo 0
}
above() { awk "BEGIN{exit !($1 > $2)}"; }
# The banner is a dark strip over the window's top rows; its first rows hold no text.
BANNER='#202020'
banner_shown() { above "$(share "$BANNER" "$1" 640x3+0+0)" 0.95; }
# until SECONDS TEST...: takes screen shots into $WORK/now.png until TEST (given the shot) holds.
until_shot() {
  local end=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $end ]; do
    shot "$WORK/now.png"
    "$@" "$WORK/now.png" && return 0
    sleep 0.2
  done
  return 1
}
not() { ! "$@"; }
green_backdrop() { above "$(share '#00C800' "$1" 640x480+0+0)" 0.5; }
# until_err SECONDS TEXT: waits for TEXT on the watcher's standard error.
until_err() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    grep -qF -- "$2" "$WORK/watch.err" && return 0
    sleep 0.1
  done
  return 1
}

# ---------------------------------------------------------------- the banner never reaches the movie
# A tall banner over a movie whose movers cross it, stopped after 120 frames; once the banner
# goes, the window shows exactly frame 120 of vev render: nothing the movie drew or read back
# under the banner was the banner's.
"$VEV" render "$SAMPLES/wander.vev" --size 640x480 --depth 32 --frames 120 --every 120 --out "$WORK/r" >/dev/null 2>&1
python3 -c 'print("\n".join("line %d of a message long enough to be wrapped in the banner, " % i * 2 for i in range(12)))' \
  >"$WORK/banner.txt"
VEVSAVER_BANNER_FILE=$WORK/banner.txt VEVSAVER_STOP_AFTER_FRAMES=120 "$SAVER" --window=640x480 "$SAMPLES/wander.vev" \
  >/dev/null 2>"$WORK/frozen.err" &
pid=$!
PIDS+=("$pid")
if until_shot 20 banner_shown; then
  pass "a message in the banner file shows as a banner"
  cp "$WORK/now.png" "$WORK/tall.png"
  tall=$(share "$BANNER" "$WORK/tall.png" 640x100+0+0)
  above "$tall" 0.5 || fail "the banner should cover a long message's lines: $tall of the top 100 rows"
else
  fail "no banner over the window: $(head -c 300 "$WORK/frozen.err")"
fi
sleep 3   # past frame 120, at the display's rate
rm -f "$WORK/banner.txt"
same() { [ "$(differing "$WORK/r/frame-000120.png" "$1")" = 0 ]; }
if until_shot 10 same; then pass "without the banner the window shows exactly what vev render draws"
else fail "after the banner: $(differing "$WORK/r/frame-000120.png" "$WORK/now.png") pixels differ from vev render"; fi
kill -TERM $pid
wait $pid 2>/dev/null

# ---------------------------------------------------------------- --watch on a manifest
"$VEV" unpack "$SAMPLES/demo.vev" "$WORK/m" >/dev/null || fail "vev unpack"
cp "$WORK/m/movie.json" "$WORK/movie.json.good"
cp "$WORK/m/actor1/frame1.bmp" "$WORK/frame1.bmp.good"
cd "$WORK/m"
"$SAVER" --window=640x480 --watch movie.json >/dev/null 2>"$WORK/watch.err" &
WPID=$!
PIDS+=("$WPID")

# (a) it plays: the picture moves.
sleep 1.5
shot "$WORK/a1.png"
sleep 0.6
shot "$WORK/a2.png"
moved=$(differing "$WORK/a1.png" "$WORK/a2.png")
if above "$moved" 100 && not banner_shown "$WORK/a2.png"; then pass "the manifest's movie plays ($moved pixels changed), no banner"
else fail "the movie does not play: $moved pixels changed $(head -c 300 "$WORK/watch.err")"; fi

# (b) a good edit: a green backdrop, played from the start.
python3 - <<'EOF'
import struct
w, h = 320, 240
rows = bytes([0, 200, 0]) * w  # blue, green, red
data = rows * h
with open("backdrop.bmp.new", "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 0, 0, 0, 0))
    f.write(data)
EOF
mv backdrop.bmp.new backdrop.bmp
if until_shot 10 green_backdrop && until_err 2 "changed: playing it again"; then pass "a good edit plays the new backdrop"
else fail "the new backdrop does not show: $(tail -3 "$WORK/watch.err")"; fi

# (c) a broken edit: an actor picture whose pixel rows are gone (the player would refuse it),
# then a manifest that is no JSON.
head -c 200 "$WORK/frame1.bmp.good" >actor1/frame1.bmp
if until_err 5 "actor1/frame1.bmp: picture cut short"; then
  pass "a damaged actor picture is named on standard error"
else fail "no message for the damaged picture: $(tail -3 "$WORK/watch.err")"; fi
if until_shot 5 banner_shown; then pass "the broken edit shows a banner over the window"
else fail "no banner for the broken edit"; fi
shot "$WORK/c1.png"
sleep 0.6
shot "$WORK/c2.png"
convert "$WORK/c1.png" -crop 640x380+0+100 +repage "$WORK/c1low.png"
convert "$WORK/c2.png" -crop 640x380+0+100 +repage "$WORK/c2low.png"
moved=$(differing "$WORK/c1low.png" "$WORK/c2low.png")
if kill -0 $WPID 2>/dev/null && green_backdrop "$WORK/c2.png" && above "$moved" 50; then
  pass "the last good movie plays on under the banner ($moved pixels changed)"
else fail "the last good movie does not play on: alive $(kill -0 $WPID 2>/dev/null && echo yes || echo no), $moved pixels changed"; fi
printf '{ "format": "project", ' >movie.json
if until_err 5 "movie.json: not valid JSON"; then pass "a manifest that is no JSON is reported"
else fail "no message for the broken manifest: $(tail -3 "$WORK/watch.err")"; fi
kill -0 $WPID 2>/dev/null && banner_shown "$WORK/now.png" || fail "the banner went with a second broken edit"

# (d) mending both plays the movie again, without a banner.
cp "$WORK/movie.json.good" movie.json
cp "$WORK/frame1.bmp.good" actor1/frame1.bmp
mended() { ! banner_shown "$1" && green_backdrop "$1"; }
if until_shot 10 mended; then pass "mending the edit takes the banner away"
else fail "the banner stays after the edit is mended: $(tail -3 "$WORK/watch.err")"; fi
[ "$(grep -c "changed: playing it again" "$WORK/watch.err")" -ge 2 ] || fail "the mended movie was not played again"

# (e) SIGTERM ends the watcher and its player within a second, leaving nothing in TMPDIR.
CHILD=$(pgrep -P $WPID | head -1)
[ -n "$CHILD" ] || fail "the watcher runs no player"
start=$(date +%s%N)
kill -TERM $WPID
while kill -0 $WPID 2>/dev/null && [ $(($(date +%s%N) - start)) -lt 3000000000 ]; do sleep 0.02; done
took=$((($(date +%s%N) - start) / 1000000))
if kill -0 $WPID 2>/dev/null; then fail "the watcher still runs 3 s after SIGTERM"; kill -9 $WPID
elif [ "$took" -gt 1000 ]; then fail "SIGTERM took $took ms to end the watcher"
else pass "SIGTERM ends the watcher in $took ms"; fi
wait $WPID 2>/dev/null
if [ -n "$CHILD" ] && kill -0 "$CHILD" 2>/dev/null; then fail "the player $CHILD outlives the watcher"; kill -9 "$CHILD"; fi
left=$(ls -A "$TMPDIR")
if [ -z "$left" ]; then pass "nothing is left in TMPDIR"; else fail "left in TMPDIR: $left"; fi
cd "$WORK"

if [ $FAILS -gt 0 ]; then
  echo "watch.sh: $FAILS failure(s)" >&2
  exit 1
fi
echo "watch.sh: all passed"
