#!/usr/bin/env bash
# Two monitors side by side (Xephyr with two Xinerama heads, 1024x768 and 1280x800, inside
# Xvfb): `vevsaver --fullscreen` and `VIEWER.SCR /s` under Wine cover both; each monitor shows
# the one movie with its own fit, equal to `vev render` at that monitor's size and depth; input
# on the second monitor ends them. VIEWER.SCR runs at every depth of MONITORS_DEPTHS (default
# "24 16 8"): at 24 bits (Wine reports 32) it presents through GDI, at 16 through DirectDraw,
# at 8 through GDI with its palette.
#
# usage: tests/e2e/monitors.sh [BUILD_DIR]   (default: build/default; Wine's module from build/mingw64)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
SAVER=$PWD/$BUILD/apps/vevsaver/vevsaver
VEV=$PWD/$BUILD/apps/vev/vev
SAMPLES=$PWD/$BUILD/samples
SCR=$PWD/build/mingw64/apps/viewer/VIEWER.SCR

for tool in Xvfb Xephyr xdotool import convert compare python3; do
  command -v "$tool" >/dev/null || { echo "monitors.sh: SKIP: $tool is missing (tools/install-deps.sh)"; exit 0; }
done
[ -x "$VEV" ] && [ -f "$SAMPLES/demo.vev" ] || { echo "monitors.sh: no vev or samples in $BUILD" >&2; exit 1; }

WORK=$(mktemp -d)
PIDS=()
XEPHYR=
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && timeout 20 wineserver -k >/dev/null 2>&1
  for p in "${PIDS[@]}" $XEPHYR; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export MAGICK_TEMPORARY_PATH=$WORK/magick
mkdir -p "$MAGICK_TEMPORARY_PATH"
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# The outer server only hosts Xephyr's windows; the savers run on Xephyr's display.
exec 9>"$WORK/displayfd"
Xvfb -displayfd 9 -screen 0 2400x900x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=("$!")
for _ in $(seq 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.05; done
exec 9>&-
OUTER=:$(head -1 "$WORK/displayfd")
# heads DEPTH: (re)starts Xephyr with its two heads at DEPTH bits; 1 when it does not come up.
heads() {
  if [ -n "$XEPHYR" ]; then
    [ -n "${WINEPREFIX:-}" ] && timeout 20 wineserver -k >/dev/null 2>&1
    kill "$XEPHYR" 2>/dev/null
    wait "$XEPHYR" 2>/dev/null
  fi
  local n
  for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  DISPLAY=$OUTER Xephyr ":$n" +xinerama -screen "1024x768x$1" -screen "1280x800x$1" -nolisten tcp -ac \
    >"$WORK/xephyr.log" 2>&1 &
  XEPHYR=$!
  export DISPLAY=:$n
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# Monitor (WxH+X+Y) and the vev render frame it must equal.
MONITORS=("1024x768+0+0" "1280x800+1024+0")
FRAMES=40
for m in "${MONITORS[@]}"; do
  size=${m%%+*}
  for depth in 32 16; do
    "$VEV" render "$SAMPLES/demo.vev" --size "$size" --depth $depth --frames $FRAMES --every $FRAMES \
      --out "$WORK/r$depth-$size" >/dev/null 2>&1
  done
done
EXPECT=$(printf 'frame-%06d.png' $FRAMES)
# each_monitor DEPTH FUZZ MAX [FUZZ2 MAX2]: polls the screen until every monitor shows its frame
# at DEPTH (at most MAX pixels further than FUZZ from it; FUZZ2 and MAX2, when given, for the
# monitors after the first); sets LAST. The screen is read with XGetImage:
# xwd composes a Xinerama root of several visuals into a 24-bit picture that still holds the
# 16-bit pixel values.
each_monitor() {
  local end=$((SECONDS + 30)) ok m size d fuzz max
  while [ $SECONDS -lt $end ]; do
    import -window root -depth 8 "png24:$WORK/shot.png" 2>/dev/null
    ok=1 LAST="" fuzz=$2 max=$3
    for m in "${MONITORS[@]}"; do
      size=${m%%+*}
      convert "$WORK/shot.png" -crop "$m" +repage "png24:$WORK/crop.png" 2>/dev/null
      if [ "$1" = 16 ] && [ "$fuzz" = 0 ]; then
        d=$(differ565 "$WORK/crop.png" "$WORK/r$1-$size/$EXPECT")
      else
        d=$(compare -metric AE -fuzz "$fuzz" "$WORK/crop.png" "$WORK/r$1-$size/$EXPECT" null: 2>&1 | awk '{print int($1)}')
      fi
      LAST="$LAST $m:$d"
      [ "$d" -le "$max" ] 2>/dev/null || ok=0
      fuzz=${4:-$2} max=${5:-$3}
    done
    [ $ok = 1 ] && return 0
    sleep 0.3
  done
  return 1
}
# differ565 A B: how many pixels differ once both are reduced to the screen's 5-6-5 bits (the
# screenshot widens them back to 8 bits otherwise than vev render does).
cat >"$WORK/differ565.py" <<'PY'
import subprocess, sys
def load(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    magic, size, maxval, pixels = data.split(b"\n", 3)
    return size, bytearray(pixels)
(sa, a), (sb, b) = load(sys.argv[1]), load(sys.argv[2])
if sa != sb:
    print(10 ** 9); sys.exit()
five = bytes(v & 0xF8 for v in range(256))
six = bytes(v & 0xFC for v in range(256))
for p in (a, b):
    p[0::3] = p[0::3].translate(five)
    p[1::3] = p[1::3].translate(six)
    p[2::3] = p[2::3].translate(five)
print(0 if a == b else sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]))
PY
differ565() { python3 "$WORK/differ565.py" "$1" "$2" 2>/dev/null || echo 999999999; }
same_picture() {
  local end=$((SECONDS + 30))
  while [ $SECONDS -lt $end ]; do
    import -window root -depth 8 "png24:$WORK/shot.png" 2>/dev/null
    convert "$WORK/shot.png" -crop 1024x768+0+0 +repage -scale 32x24! "png24:$WORK/m1.png" 2>/dev/null
    convert "$WORK/shot.png" -crop 1066x800+1131+0 +repage -scale 32x24! "png24:$WORK/m2.png" 2>/dev/null
    LAST=$(compare -metric AE -fuzz 10% "$WORK/m1.png" "$WORK/m2.png" null: 2>&1 | awk '{print int($1)}')
    # A blank screen matches itself: the first monitor must show something.
    [ "$(convert "$WORK/m1.png" -format '%k' info: 2>/dev/null)" -gt 16 ] && [ "$LAST" -le 38 ] 2>/dev/null && return 0
    sleep 0.3
  done
  LAST="$LAST of 768 blocks differ"
  return 1
}
wait_gone() {  # pid seconds; RC: exit code, 124 while still running
  local end=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then RC=124; kill -9 "$1" 2>/dev/null; return; fi
  wait "$1"; RC=$?
}

# ---------------------------------------------------------------- vevsaver
if [ -x "$SAVER" ] && heads 24; then
  SDL_AUDIODRIVER=dummy VEVSAVER_BOXES=stderr XDG_CONFIG_HOME=$WORK/config VEVSAVER_TRACE=1 \
    VEVSAVER_STOP_AFTER_FRAMES=$FRAMES "$SAVER" --fullscreen "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/fs.err" &
  pid=$!
  if each_monitor 32 0 0; then pass "vevsaver: each monitor shows frame $FRAMES of vev render at its own size"
  else fail "vevsaver: differing pixels per monitor:$LAST"; fi
  # A click on the second monitor ends the run.
  xdotool mousemove 1600 400 click 1
  wait_gone $pid 10
  if [ "$RC" = 0 ]; then pass "vevsaver: a click on the second monitor ends the run"; else fail "vevsaver click: exit $RC"; fi
else
  echo "monitors.sh: no vevsaver in $BUILD: its cases are skipped"
fi

# ---------------------------------------------------------------- VIEWER.SCR under Wine
# scr DEPTH: the saver on two heads of DEPTH bits, each monitor against vev render at that depth.
scr() {
  local x=$1 depth=$1 what pid
  [ "$x" = 24 ] && depth=32
  case $x in 16) what="$x-bit, DirectDraw" ;; 8) what="$x-bit, GDI with a palette" ;; *) what="$x-bit, GDI" ;; esac
  heads "$x" || { fail "VIEWER.SCR ($what): Xephyr did not start at $x bits: $(tail -2 "$WORK/xephyr.log")"; return; }
  (cd "$WORK/run" && VEV_HOLD_FRAME=$FRAMES exec wine VIEWER.SCR /s >/dev/null 2>&1) &
  pid=$!
  if [ "$x" = 8 ]; then
    # Wine realises its palette in a colour map of its own, which no screenshot of the root
    # decodes: the check is that both monitors show the same picture, the second with its fit
    # (1066x800 in the middle of 1280x800), compared as 32x24 blocks of mean colour.
    if same_picture; then pass "VIEWER.SCR ($what): both monitors show the same picture, each with its fit"
    else fail "VIEWER.SCR ($what): the monitors differ: $LAST"; fi
  # The primary monitor pixel for pixel (in 5-6-5 at 16 bits); the scaled one through GDI's
  # stretch, nearly (within the fuzz nearly every pixel: the stretch may pick a neighbouring row
  # or column).
  elif each_monitor $depth 0 0 8% 2000; then
    pass "VIEWER.SCR ($what): the primary monitor shows frame $FRAMES of vev render exactly, the scaled one nearly:$LAST"
  else fail "VIEWER.SCR ($what): differing pixels per monitor:$LAST"; fi
  xdotool mousemove 1600 400 click 1
  wait_gone $pid 20
  if [ "$RC" = 0 ]; then pass "VIEWER.SCR ($what): a click on the second monitor ends the run"; else fail "VIEWER.SCR ($what) click: exit $RC"; fi
}

if command -v wine >/dev/null && [ -f "$SCR" ]; then
  export WINEPREFIX=$WORK/prefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d"
  heads 24
  timeout 120 wineboot -i >/dev/null 2>&1
  # Wine reads the monitors from Xinerama only without RandR.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f >/dev/null 2>&1
  timeout 20 wineserver -w
  mkdir -p "$WORK/run"
  cp "$SCR" "$WORK/run/VIEWER.SCR"
  cp "$SAMPLES/demo.vev" "$WORK/run/VIEWER.vev"
  for depth in ${MONITORS_DEPTHS:-24 16 8}; do scr "$depth"; done
else
  echo "monitors.sh: no Wine or no $SCR: the VIEWER.SCR cases are skipped"
fi

echo "monitors.sh: $FAILS failure(s)"
[ "$FAILS" = 0 ]
