#!/usr/bin/env bash
# The Windows saver (VIEWER.SCR /s under Wine, in a Wine desktop of 1280x800 on Xvfb) while the
# display mode changes: a small program made here with MinGW asks for another mode
# (ChangeDisplaySettingsEx), which Wine's desktop carries out and tells every window of
# (WM_DISPLAYCHANGE). Within a second the saver covers the new screen and shows the movie fitted
# to it (the frame of vev render at the run's virtual size, scaled into the middle through GDI's
# stretch, black bars round it); a click ends it with status 0. The movie is held at one frame
# (VEV_HOLD_FRAME). At 16 bits the change loses the DirectDraw surfaces under Wine too: they are
# made again or restored and painted again. Wine does not see RandR resizes of Xvfb or Xephyr
# (it finds their one output disconnected), hence the mode change from inside.
#
# usage: tests/e2e/randr_wine.sh [BUILD_DIR]   (default: build/default; VIEWER.SCR from build/mingw64)
# environment: RANDR_WINE_DEPTHS (default "24 16"; 16 presents through DirectDraw),
# RANDR_WINE_KEEP (a folder for the shots that did not match)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
VEV=$PWD/$BUILD/apps/vev/vev
SAMPLES=$PWD/$BUILD/samples
SCR=$PWD/build/mingw64/apps/viewer/VIEWER.SCR

for tool in wine Xvfb xdotool import convert compare timeout x86_64-w64-mingw32-gcc; do
  command -v "$tool" >/dev/null || { echo "randr_wine.sh: SKIP: $tool is missing (tools/install-deps.sh)"; exit 0; }
done
[ -f "$SCR" ] || { echo "randr_wine.sh: SKIP: no $SCR (cmake --preset mingw64 and build it)"; exit 0; }
[ -x "$VEV" ] && [ -f "$SAMPLES/demo.vev" ] || { echo "randr_wine.sh: no vev or samples in $BUILD" >&2; exit 1; }

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all MAGICK_TEMPORARY_PATH=$WORK/magick
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d"
mkdir -p "$MAGICK_TEMPORARY_PATH" "$WORK/run"
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

cat >"$WORK/setmode.c" <<'EOF'
#include <windows.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  DEVMODEA dm;
  if (argc < 3) return 2;
  ZeroMemory(&dm, sizeof dm);
  dm.dmSize = sizeof dm;
  dm.dmPelsWidth = (DWORD)atoi(argv[1]);
  dm.dmPelsHeight = (DWORD)atoi(argv[2]);
  dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  return ChangeDisplaySettingsExA(NULL, &dm, NULL, 0, NULL) == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}
EOF
x86_64-w64-mingw32-gcc -O2 -o "$WORK/run/setmode.exe" "$WORK/setmode.c" || { echo "randr_wine.sh: cannot build setmode.exe" >&2; exit 1; }

FRAMES=40
"$VEV" render "$SAMPLES/demo.vev" --size 1024x768 --frames $FRAMES --every $FRAMES --out "$WORK/render" >/dev/null 2>&1
MODE=$WORK/render/$(printf 'frame-%06d.png' $FRAMES)
[ -f "$MODE" ] || { echo "randr_wine.sh: vev render made no frame" >&2; exit 1; }

# shows WxH: the desktop's top left WxH is the frame fitted into it, nearly (GDI's stretch may
# pick a neighbouring row or column); at 16 bits, the picture covers just the fitted area.
shows() {
  local w=${1%x*} h=${1#*x} fw fh
  fw=$w fh=$((768 * w / 1024))
  if [ "$fh" -gt "$h" ]; then fh=$h fw=$((1024 * h / 768)); fi
  convert "$MODE" -sample "${fw}x${fh}!" -background black -gravity center -extent "${w}x${h}" "png24:$WORK/want.png"
  # XGetImage, not xwd: xwd composes a root of several visuals into a 24-bit picture that still
  # holds the 16-bit pixel values.
  import -window root -depth 8 "png24:$WORK/full.png" 2>/dev/null
  convert "$WORK/full.png" -crop "${w}x${h}+0+0" +repage "png24:$WORK/shot.png" 2>/dev/null
  LAST=$(compare -metric AE -fuzz 8% "$WORK/shot.png" "$WORK/want.png" null: 2>&1 | awk '{print int($1)}')
  LAST="$LAST pixels differ"
  [ "${LAST%% *}" -le $((w * 6)) ] 2>/dev/null
}

# The prefix is made once, on a server of its own.
exec 9>"$WORK/displayfd"
Xvfb -displayfd 9 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
BOOTX=$!
for _ in $(seq 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.05; done
exec 9>&-
DISPLAY=:$(head -1 "$WORK/displayfd") timeout 120 wineboot -i >/dev/null 2>&1
DISPLAY=:$(head -1 "$WORK/displayfd") timeout 20 wineserver -w
kill "$BOOTX" 2>/dev/null
wait "$BOOTX" 2>/dev/null
cp "$SCR" "$WORK/run/VIEWER.SCR"
cp "$SAMPLES/demo.vev" "$WORK/run/VIEWER.vev"

# The restore paths one by one, through stand-in DirectDraw objects: a lost screen restored, a
# mode change that makes the screen again, a lost back buffer.
UNIT=$PWD/build/mingw64/tests/display/ddraw_tests.exe
if [ -f "$UNIT" ]; then
  if timeout 60 wine "$UNIT" >"$WORK/unit.log" 2>&1; then pass "ddraw_tests: $(grep -a 'PASSED' "$WORK/unit.log" | tr -d '\r')"
  else fail "ddraw_tests: $(grep -a -E 'FAILED|Failure' "$WORK/unit.log" | tr -d '\r' | head -5)"; fi
else
  echo "randr_wine.sh: no $UNIT: the DirectDraw unit tests are skipped"
fi

# play DEPTH [running]: the saver through every change on an X server of DEPTH bits, its movie
# held at one frame or, with "running", going on (its blits then meet the lost surfaces before
# any repaint: the sprites move little, within what the comparison allows); at 16 bits the
# display library presents through DirectDraw, whose screen surfaces are of the old mode after
# the change (made again for the new one and fitted), at 24 through GDI.
play() {
  DEPTH=$1
  local CASE="VIEWER.SCR ($1-bit, $([ "$1" = 16 ] && echo DirectDraw || echo GDI)${2:+, $2})" size pid rc end hold
  hold=$FRAMES
  [ "${2:-}" = running ] && hold=
  exec 9>"$WORK/displayfd"
  Xvfb -displayfd 9 -screen 0 "1700x1300x$1" -nolisten tcp >/dev/null 2>&1 &
  XPID=$!
  PIDS+=("$XPID")
  for _ in $(seq 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.05; done
  exec 9>&-
  export DISPLAY=:$(head -1 "$WORK/displayfd")
  local DESKTOP=/desktop=vev,1280x800
  (cd "$WORK/run" && VEV_HOLD_FRAME=$hold exec wine explorer "$DESKTOP" VIEWER.SCR /s >/dev/null 2>&1) &
  pid=$!
  end=$((SECONDS + 60))
  until shows 1280x800; do [ $SECONDS -ge $end ] && break; sleep 0.5; done
  if shows 1280x800; then pass "$CASE: 1280x800 shows the movie fitted"; else fail "$CASE at the start: $LAST"; fi
  for size in 1024x768 1600x1200 1280x800; do
    if ! (cd "$WORK/run" && timeout 30 wine explorer "$DESKTOP" setmode.exe "${size%x*}" "${size#*x}" >/dev/null 2>&1); then
      fail "$CASE: Wine refused the mode $size"
      continue
    fi
    sleep 1
    if ! kill -0 "$pid" 2>/dev/null; then
      fail "$CASE: the saver ended at the change to $size"
      break
    elif shows "$size"; then
      pass "$CASE: after a change to $size (WM_DISPLAYCHANGE) within 1 s"
    else
      fail "$CASE: after a change to $size, not within 1 s: $LAST"
      [ -n "${RANDR_WINE_KEEP:-}" ] && cp "$WORK/shot.png" "$RANDR_WINE_KEEP/shot-$size.png"
    fi
  done
  xdotool mousemove 400 400 click 1
  end=$((SECONDS + 20))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$CASE: a click did not end it"
  else
    wait "$pid"
    rc=$?
    if [ "$rc" = 0 ]; then pass "$CASE: a click ends it (exit 0)"; else fail "$CASE: exit $rc"; fi
  fi
  timeout 20 wineserver -k >/dev/null 2>&1
  kill "$XPID" 2>/dev/null
  wait "$XPID" 2>/dev/null
}

for depth in ${RANDR_WINE_DEPTHS:-24 16}; do play "$depth"; done
# DirectDraw's lost surfaces met by the frames themselves.
case " ${RANDR_WINE_DEPTHS:-24 16} " in *" 16 "*) play 16 running ;; esac
echo "randr_wine.sh: $FAILS failure(s)"
[ "$FAILS" = 0 ]
