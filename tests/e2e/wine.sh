#!/usr/bin/env bash
# End-to-end tests of VIEWER.SCR under Wine and Xvfb, at X depths 24 (Wine reports 32 bits:
# GDI back end), 16 (DirectDraw) and 8 (palette). For each depth:
#   - a run with VEV_DUMP_FRAME=N writes what its screen shows after frame N and closes; that
#     picture must equal `vev render`'s frame N of the same movie at the same size and depth
#     (16 bits: compared after reducing both to 5-6-5 pixels; 8 bits: see below);
#   - a live run must show the movie on the X screen, end on a key press, and leave no
#     temporary file behind.
# Then the settings dialog: untick "Sound Effects", OK, and the stored value is "N"; the next
# run writes no sound file.
#
# usage: tests/e2e/wine.sh [--scr VIEWER.SCR] [--vev vev] [--samples DIR] [--movie NAME]
# Defaults: build/mingw64/apps/viewer/VIEWER.SCR, build/default/apps/vev/vev, build/default/samples.
# Exits 0 when every check passed (or, saying SKIP, when Wine, Xvfb or a build is missing), 1 on a failure.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SCR=$ROOT/build/mingw64/apps/viewer/VIEWER.SCR
VEV=$ROOT/build/default/apps/vev/vev
SAMPLES=$ROOT/build/default/samples
MOVIE=demo
FRAME=20
while [ $# -gt 0 ]; do
  case "$1" in
    --scr) SCR=$2; shift 2 ;;
    --vev) VEV=$2; shift 2 ;;
    --samples) SAMPLES=$2; shift 2 ;;
    --movie) MOVIE=$2; shift 2 ;;
    *) echo "usage: $0 [--scr VIEWER.SCR] [--vev vev] [--samples DIR] [--movie NAME]" >&2; exit 2 ;;
  esac
done

skip() { echo "wine.sh: SKIP: $*"; exit 0; }
for tool in wine Xvfb xdotool xwd convert python3 timeout; do
  command -v $tool >/dev/null 2>&1 || skip "$tool is not installed (tools/install-deps.sh)"
done
[ -f "$SCR" ] || skip "no $SCR (cmake --preset mingw64 && cmake --build build/mingw64)"
[ -x "$VEV" ] || skip "no $VEV (cmake --preset default && cmake --build build/default)"
[ -f "$SAMPLES/$MOVIE.vev" ] || skip "no $SAMPLES/$MOVIE.vev (the samples target)"

. "$ROOT/tests/e2e/wine_common.sh"
wine_prelude wine

# Pixel comparisons on PPM dumps made by ImageMagick.
cat >"$T/compare.py" <<'PY'
import subprocess, sys
def load(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    magic, size, maxval, pixels = data.split(b"\n", 3)
    w, h = map(int, size.split())
    return w, h, pixels
mode, a_path, b_path = sys.argv[1:4]
wa, ha, a = load(a_path)
wb, hb, b = load(b_path)
if (wa, ha) != (wb, hb):
    print(f"sizes differ: {wa}x{ha} and {wb}x{hb}"); sys.exit(1)
n = wa * ha
if mode == "exact":
    bad = sum(1 for i in range(0, 3 * n, 3) if a[i:i + 3] != b[i:i + 3]) if a != b else 0
elif mode == "565":
    # Reduce every pixel to the screen's 5-6-5 bits, then compare.
    five = bytes(v & 0xF8 for v in range(256))
    six = bytes(v & 0xFC for v in range(256))
    ra, rb = bytearray(a), bytearray(b)
    for c, table in ((0, five), (1, six), (2, five)):
        ra[c::3] = ra[c::3].translate(table)
        rb[c::3] = rb[c::3].translate(table)
    bad = 0 if ra == rb else sum(1 for i in range(0, 3 * n, 3) if ra[i:i + 3] != rb[i:i + 3])
else:
    print("modes: exact, 565"); sys.exit(2)
print(f"{bad} of {n} pixels differ"); sys.exit(0 if bad == 0 else 1)
PY
compare_images() { python3 "$T/compare.py" "$@"; }
# near A B FUZZ% SHARE: at least SHARE of the pixels lie within FUZZ (colour distance) of each other.
near_images() {
  local differ total
  differ=$(compare -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 >/dev/null) || true
  differ=${differ%% *}
  total=$(convert "$1" -format '%[fx:w*h]' info:)
  python3 -c "import sys; d=float('$differ' or 'nan'); sys.exit(0 if d == d and d <= (1 - $4) * $total else 1)"
}

temp_leftovers() {  # run folder: prints any temporary file of a run that is still there
  find "$1" "$WINEPREFIX/drive_c/users" \( -name 'temp[1-4].wav' -o -name 'temp1.mid' -o -name 'TSN*.vev' \
    -o -name 'vev-*' \) 2>/dev/null
}

wait_gone() {  # pid seconds
  for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

echo "== Wine prefix"
start_x 24 || exit 1
timeout 120 wineboot -i >/dev/null 2>&1 || { fail "wineboot"; exit 1; }

# Render the reference frames once per depth.
for depth in 32 16 8; do
  "$VEV" render "$SAMPLES/$MOVIE.vev" --size 1024x768 --depth $depth --frames $FRAME --out "$T/render$depth" \
    >/dev/null 2>"$T/render$depth.err" || fail "vev render at depth $depth: $(cat "$T/render$depth.err")"
done
REF=$(printf 'frame-%06d.png' $FRAME)

run_depth() {  # X depth, render depth
  local x=$1 depth=$2 run=$T/run$1
  echo "== depth $x (Windows sees $depth bits)"
  start_x "$x" || return
  mkdir -p "$run"
  cp "$SCR" "$run/VIEWER.SCR"
  cp "$SAMPLES/$MOVIE.vev" "$run/VIEWER.vev"

  # Frame N, pixel for pixel.
  (cd "$run" && VEV_DUMP_FRAME=$FRAME VEV_DUMP_PATH=frame.bmp timeout 90 wine VIEWER.SCR /s >/dev/null 2>&1)
  local rc=$?
  [ $rc -eq 0 ] || fail "depth $x: the frame-dump run ended with $rc"
  if [ ! -f "$run/frame.bmp" ]; then
    fail "depth $x: no frame $FRAME was written"
  else
    case $depth in
      32) compare_images exact "$T/render$depth/$REF" "$run/frame.bmp" && pass "depth $x: frame $FRAME equals vev render" \
            || fail "depth $x: frame $FRAME differs from vev render" ;;
      16) compare_images 565 "$T/render$depth/$REF" "$run/frame.bmp" && pass "depth $x: frame $FRAME equals vev render in 5-6-5" \
            || fail "depth $x: frame $FRAME differs from vev render in 5-6-5" ;;
      8)  # Wine's shared X colormap holds a fixed colour cube, not the realised palette: the
          # picture is the same, its colours only the cube's nearest.
          near_images "$T/render$depth/$REF" "$run/frame.bmp" 30% 0.98 && pass "depth $x: frame $FRAME matches vev render within Wine's colour cube" \
            || fail "depth $x: frame $FRAME does not match vev render"
          # The picture the saver presented through its palette is exact.
          (cd "$run" && VEV_DUMP_FRAME=$FRAME VEV_DUMP_PATH=presented.bmp VEV_DUMP_SOURCE=copy timeout 90 wine VIEWER.SCR /s \
            >/dev/null 2>&1) || fail "depth $x: the presented-frame dump run failed"
          if [ -f "$run/presented.bmp" ] && compare_images exact "$T/render$depth/$REF" "$run/presented.bmp"; then
            pass "depth $x: the presented frame $FRAME equals vev render"
          else
            fail "depth $x: the presented frame $FRAME differs from vev render"
          fi
          rm -f "$run/presented.bmp" ;;
    esac
  fi
  [ -z "$(temp_leftovers "$run")" ] || fail "depth $x: temporary files left after the dump run: $(temp_leftovers "$run")"
  rm -f "$run/frame.bmp"

  # A live run: the screen shows the movie, a key ends it, nothing is left behind. The wine
  # loader itself (not the saver: a fault there is reported as a Windows exception) very rarely
  # dies with SIGSEGV while the process exits after DirectDraw; such a run is tried once more.
  live_run "$x" "$depth" "$run" && return
  if [ "$LIVE_RC" = 139 ]; then
    echo "note: depth $x: the wine loader crashed at exit (status 139); running the live check again"
    FAILS=$((FAILS - LIVE_FAILS))
    live_run "$x" "$depth" "$run"
  fi
}

live_run() {  # X depth, render depth, run folder; sets LIVE_RC, LIVE_FAILS; 0 when all passed
  local x=$1 depth=$2 run=$3 before=$FAILS rc=0
  LIVE_RC=0
  (cd "$run" && exec timeout 90 wine VIEWER.SCR /s >/dev/null 2>&1) &
  local pid=$! shown=0
  for _ in $(seq 60); do
    sleep 0.5
    xwd -root -silent 2>/dev/null | convert xwd:- "$T/shot.png" 2>/dev/null || continue
    if [ "$depth" = 8 ]; then
      # The X screenshot cannot decode Wine's colours at 8 bits: wait for a non-blank screen.
      [ "$(convert "$T/shot.png" -format '%k' info:)" -gt 2 ] && { shown=1; break; }
    elif near_images "$T/render$depth/frame-000001.png" "$T/shot.png" 4% 0.9; then
      shown=1; break
    fi
  done
  [ $shown = 1 ] && pass "depth $x: the screen shows the movie" || fail "depth $x: the movie never showed"
  if [ "$x" = 24 ]; then
    local sounds
    sounds=$(find "$WINEPREFIX/drive_c/users" "$run" -name 'temp[1-4].wav' -o -name 'temp1.mid' 2>/dev/null | wc -l)
    [ "$sounds" -gt 0 ] && pass "depth $x: sound files are written while sound is on" \
      || fail "depth $x: no sound file while sound is on"
  fi
  xdotool key a
  if wait_gone $pid 20; then
    wait $pid; rc=$?
    LIVE_RC=$rc
    [ $rc -eq 0 ] && pass "depth $x: a key press ends the run" || fail "depth $x: the run ended with $rc"
  else
    fail "depth $x: the run did not end on a key press"; kill $pid 2>/dev/null
  fi
  [ -z "$(temp_leftovers "$run")" ] && pass "depth $x: no temporary file is left" \
    || fail "depth $x: temporary files left: $(temp_leftovers "$run")"
  LIVE_FAILS=$((FAILS - before))
  [ "$LIVE_FAILS" = 0 ]
}

run_depth 24 32
run_depth 16 16
run_depth 8 8

# A screen of no classic size: the saver sees the largest that fits (1024 x 768 in 1280 x 800),
# its frames are the same, and they are shown scaled with black bars at the sides.
run_scaled() {  # X depth, render depth
  local x=$1 depth=$2 run=$T/run$1 mode=exact
  [ "$depth" = 16 ] && mode=565
  echo "== 1280x800 at depth $x"
  start_x "$x" 1280x800 || return
  (cd "$run" && VEV_DUMP_FRAME=$FRAME VEV_DUMP_PATH=frame.bmp timeout 90 wine VIEWER.SCR /s >/dev/null 2>&1)
  if [ -f "$run/frame.bmp" ] && compare_images $mode "$T/render$depth/$REF" "$run/frame.bmp" >/dev/null; then
    pass "1280x800 at depth $x: frame $FRAME equals vev render at 1024x768"
  else
    fail "1280x800 at depth $x: frame $FRAME is not vev render's at 1024x768"
  fi
  rm -f "$run/frame.bmp"
  (cd "$run" && exec timeout 90 wine VIEWER.SCR /s >/dev/null 2>&1) &
  local pid=$! bars=0
  for _ in $(seq 40); do
    sleep 0.5
    xwd -root -silent 2>/dev/null | convert xwd:- "$T/shot.png" 2>/dev/null || continue
    # Bars left and right black, the movie between them not.
    local left right middle
    left=$(convert "$T/shot.png" -crop 100x800+0+0 -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
    right=$(convert "$T/shot.png" -crop 100x800+1180+0 -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
    middle=$(convert "$T/shot.png" -crop 900x700+190+50 -format '%[fx:mean]' info:)
    if [ "$left" = 0 ] && [ "$right" = 0 ] && python3 -c "import sys; sys.exit(0 if $middle > 0.05 else 1)"; then
      bars=1; break
    fi
  done
  [ $bars = 1 ] && pass "1280x800 at depth $x: the movie is shown between black bars" \
    || fail "1280x800 at depth $x: no movie between black bars"
  xdotool key a
  if wait_gone $pid 20; then
    wait $pid
    local rc=$?
    [ $rc -eq 0 ] || fail "1280x800 at depth $x: the run ended with $rc"
  else
    fail "1280x800 at depth $x: the run did not end on a key press"; kill $pid 2>/dev/null
  fi
}

run_scaled 24 32
run_scaled 16 16

echo "== settings dialog"
start_x 24 && {
  run=$T/run24
  (cd "$run" && exec timeout 60 wine VIEWER.SCR /c >/dev/null 2>&1) &
  pid=$!
  dialog=
  for _ in $(seq 100); do
    dialog=$(xdotool search --name 'About Tessarin Screensavers' 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  if [ -z "$dialog" ]; then
    fail "the settings dialog never opened"
  else
    # The dialog sits in the middle of the 1024x768 screen (within a few pixels of rounding and
    # of the frame Wine draws without a window manager).
    eval "$(xdotool getwindowgeometry --shell "$dialog" 2>/dev/null)"
    cx=$((${X:-0} + ${WIDTH:-0} / 2)); cy=$((${Y:-0} + ${HEIGHT:-0} / 2))
    if [ "${WIDTH:-0}" -gt 0 ] && [ $((cx > 512 ? cx - 512 : 512 - cx)) -le 16 ] && [ $((cy > 384 ? cy - 384 : 384 - cy)) -le 16 ]; then
      pass "the settings dialog is centred on the screen (${WIDTH}x${HEIGHT} at $X,$Y)"
    else fail "the settings dialog is not centred: ${WIDTH:-?}x${HEIGHT:-?} at ${X:-?},${Y:-?}"; fi
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key Escape; sleep 0.5
    kill -0 $pid 2>/dev/null && pass "Esc leaves the dialog open" || fail "Esc closed the dialog"
    # OK has the focus; Tab moves it to the check box, Space unticks it, Return is OK. Without a
    # window manager the focus can be late: give it back before each key.
    for key in Tab space Return; do
      xdotool windowfocus --sync "$dialog" 2>/dev/null
      xdotool key --delay 100 $key
      sleep 0.3
    done
    if wait_gone $pid 20; then
      value=$(tr -d '\r' <"$WINEPREFIX/drive_c/windows/win.ini" | sed -n '/^\[EnableSound\]/,/^\[/s/^SoundsOn=//p')
      [ "$value" = N ] && pass "unticking and OK stores SoundsOn=N" || fail "SoundsOn is \"$value\", not N"
    else
      fail "OK did not close the dialog"; kill $pid 2>/dev/null
    fi
  fi
  # The next run plays nothing: no sound file is ever written.
  (cd "$run" && exec timeout 90 wine VIEWER.SCR /s >/dev/null 2>&1) &
  pid=$!
  sleep 4
  sounds=$(find "$WINEPREFIX/drive_c/users" "$run" -name 'temp[1-4].wav' -o -name 'temp1.mid' 2>/dev/null | wc -l)
  [ "$sounds" -eq 0 ] && pass "with SoundsOn=N the run writes no sound file" || fail "sound files written with SoundsOn=N"
  xdotool key a
  wait_gone $pid 20 || { fail "the silent run did not end on a key press"; kill $pid 2>/dev/null; }
}

echo "== a movie in a folder with a CJK name"
start_x 24 && {
  cjk=$T/動画フォルダ
  mkdir -p "$cjk"
  cp "$SCR" "$cjk/VIEWER.SCR"
  cp "$SAMPLES/$MOVIE.vev" "$cjk/VIEWER.vev"
  (cd "$cjk" && VEV_DUMP_FRAME=$FRAME VEV_DUMP_PATH=frame.bmp timeout 90 wine VIEWER.SCR /s >/dev/null 2>&1)
  rc=$?
  if [ $rc -eq 0 ] && [ -f "$cjk/frame.bmp" ] && compare_images exact "$T/render32/$REF" "$cjk/frame.bmp"; then
    pass "a movie in a CJK-named folder plays: frame $FRAME equals vev render"
  else fail "CJK folder: exit $rc, $(ls "$cjk")"; fi
  # A damaged movie there: the box names the file with the folder's own characters (Wine's
  # msgbox trace prints the box text as UTF-16 escapes: 動 is \52d5, 画 is \753b).
  : >"$cjk/VIEWER.vev"
  (cd "$cjk" && WINEDEBUG=trace+msgbox exec timeout 60 wine VIEWER.SCR /s >/dev/null 2>"$T/cjk-box.log") &
  pid=$!
  for _ in $(seq 300); do grep -aq 'MSGBOX_OnInit' "$T/cjk-box.log" 2>/dev/null && break; sleep 0.1; done
  sleep 0.5
  xdotool key Return
  wait_gone $pid 20 || { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }
  box=$(grep -a 'MSGBOX_OnInit' "$T/cjk-box.log" | head -1)
  if printf '%s' "$box" | grep -qF 'not valid Tessarin file' && printf '%s' "$box" | grep -qF '\52d5\753b'; then
    pass "the error box of a damaged movie in a CJK-named folder shows the folder's name"
  else fail "CJK error box: ${box:-no box seen}"; fi
}

echo "== a movie in a folder whose full path is over 260 characters"
start_x 24 && {
  deep=$T/deep/$(printf 'a%.0s' $(seq 100))/$(printf 'b%.0s' $(seq 100))/$(printf 'c%.0s' $(seq 60))
  mkdir -p "$deep"
  cp "$SCR" "$deep/VIEWER.SCR"
  cp "$SAMPLES/$MOVIE.vev" "$deep/VIEWER.vev"
  # Wine's Z: drive is /; winepath itself stops at 260 characters.
  wdeep="Z:${deep//\//\\}\\VIEWER.SCR"
  # The frame goes to a short path: the point is the saver's and the movie's own paths.
  wframe="Z:${T//\//\\}\\deep-frame.bmp"
  if [ ${#wdeep} -le 260 ]; then
    fail "the saver's Windows path is only ${#wdeep} characters: $wdeep"
  else
    (cd "$deep" && VEV_DUMP_FRAME=$FRAME VEV_DUMP_PATH=$wframe timeout 90 wine "$deep/VIEWER.SCR" /s >"$T/deep.out" 2>&1)
    rc=$?
    if [ $rc -eq 0 ] && [ -f "$T/deep-frame.bmp" ] && compare_images exact "$T/render32/$REF" "$T/deep-frame.bmp"; then
      pass "a movie ${#wdeep} characters deep plays: frame $FRAME equals vev render"
    else fail "deep folder (${#wdeep} characters): exit $rc, $(ls "$deep"), $(tail -3 "$T/deep.out")"; fi
  fi
}

echo
if [ $FAILS -eq 0 ]; then echo "wine e2e: all checks passed"; exit 0; fi
echo "wine e2e: $FAILS check(s) failed"; exit 1
