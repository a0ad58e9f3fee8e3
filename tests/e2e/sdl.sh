#!/bin/bash
# End to end for vevsaver under Xvfb: the full-screen run shows exactly what `vev render` draws
# and a key ends it with its files gone; a foreign window is drawn into, input leaves it alone
# and SIGTERM ends it cleanly; a preview is painted and repainted on exposure; the settings
# dialog writes the settings through OK only and a movie chosen there plays; sound reaches the
# audio device (disk driver), and a looping MIDI track starts again.
#
# usage: tests/e2e/sdl.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
OLDPWD_BUILD=$PWD/$BUILD
NAME=sdl.sh
. tests/e2e/saver_x11.sh
saver_x11_prelude "xvfb xdotool x11-apps imagemagick" Xvfb xdotool xwd convert compare python3
mkdir -p "$WORK/cwd"
cd "$WORK/cwd"

# ---------------------------------------------------------------- helpers
# wait_same EXPECTED SECONDS [WINDOW]: polls the screen until it equals EXPECTED; 0 on success.
wait_same() {
  local end=$((SECONDS + $2)) d
  while [ $SECONDS -lt $end ]; do
    shot "$WORK/now.png" "${3:-}"
    d=$(differing "$1" "$WORK/now.png")
    [ "$d" = "0" ] && return 0
    sleep 0.2
  done
  LAST_DIFF=$d
  return 1
}
# wait_gone PID SECONDS: waits for the process to end; RC is its exit code (124: still running).
wait_gone() {
  local end=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then RC=124; kill -9 "$1" 2>/dev/null; wait "$1" 2>/dev/null; return; fi
  wait "$1"
  RC=$?
}
leftovers() { (ls "$TMPDIR"; ls "$WORK/cwd") 2>/dev/null | grep -E 'vev-|temp[1-4]\.(wav|mid)' || true; }

# A window made by the test, as a screen-saver host would make one (python + Xlib through ctypes).
cat >"$WORK/xwin.py" <<'EOF'
import ctypes, os, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
for f in (x.XMapWindow, x.XFlush, x.XSync):
    f.argtypes = [ctypes.c_void_p] + ([ctypes.c_ulong] if f is x.XMapWindow else []) + ([ctypes.c_int] if f is x.XSync else [])
x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XClearArea.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int]
d = x.XOpenDisplay(None)
background = int(sys.argv[6], 16) if len(sys.argv) > 6 else 0
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), int(sys.argv[3]), int(sys.argv[4]),
                          int(sys.argv[1]), int(sys.argv[2]), 0, 0, background)
x.XMapWindow(d, w)
x.XSync(d, 0)
print(w, flush=True)
cmd = sys.argv[5]
while True:
    if os.path.exists(cmd):
        what = open(cmd).read().strip()
        if what == "clear":
            x.XClearArea(d, w, 0, 0, 0, 0, 1)  # black, with an exposure
        elif what == "destroy":
            x.XDestroyWindow(d, w)
        x.XSync(d, 0)
        os.remove(cmd)
    time.sleep(0.05)
EOF
# make_window W H X Y [RRGGBB]: sets WIN to the id of a new mapped window, WINCMD to its command file
# ("clear": black with an exposure, "destroy").
WINDOWS_MADE=0
make_window() {
  WINDOWS_MADE=$((WINDOWS_MADE + 1))
  WINCMD=$WORK/xwin-$WINDOWS_MADE.cmd
  python3 "$WORK/xwin.py" "$1" "$2" "$3" "$4" "$WINCMD" ${5:-} >"$WORK/xwin-$WINDOWS_MADE.out" &
  PIDS+=("$!")
  WIN=""
  for _ in $(seq 100); do WIN=$(head -1 "$WORK/xwin-$WINDOWS_MADE.out" 2>/dev/null); [ -n "$WIN" ] && break; sleep 0.05; done
}

# ---------------------------------------------------------------- --help
"$SAVER" --help >"$WORK/help.out" 2>&1
missing=""
for word in "--window[=WxH]" "--fullscreen" "/s" "--root" "--window-id" "/p" "/c" "--help" "PROJECT"; do
  grep -qF -- "$word" "$WORK/help.out" || missing="$missing $word"
done
if [ -z "$missing" ]; then pass "--help explains every option"; else fail "--help lacks:$missing"; fi
"$SAVER" --window=12 "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/bad.err"
RC=$?
if [ $RC = 2 ] && grep -q "WxH" "$WORK/bad.err"; then pass "a bad size is refused with a message"; else fail "bad size: exit $RC"; fi
"$SAVER" --fullscreen "$WORK/none.vev" >/dev/null 2>"$WORK/bad.err"
RC=$?
if [ $RC = 1 ] && grep -q "cannot read" "$WORK/bad.err"; then pass "a missing movie is refused with a message"; else fail "missing movie: exit $RC"; fi

# ---------------------------------------------------------------- full screen = vev render
# movie, X screen size and depth, the depth the saver tells the core (8: the emulated palette
# screen), the depth vev render is given, the frame compared
for case in "demo 1024x768 24 0 32 40" "demo 800x600 16 0 16 25" "sparkle 1024x768 24 8 8 30" "drift 1024x768 24 0 32 60"; do
  read -r movie size xdepth coredepth rdepth frames <<<"$case"
  start_x "$size" "$xdepth"
  rm -rf "$WORK/r"
  desktop=()
  if [ "$movie" = drift ]; then
    # A movie over the desktop: the desktop is a window of one colour filling the screen.
    make_window "${size%x*}" "${size#*x}" 0 0 336699
    convert -size "$size" xc:'#336699' "$WORK/desktop.png"
    desktop=(--desktop "$WORK/desktop.png")
  fi
  "$VEV" render "$SAMPLES/$movie.vev" --size "$size" --depth "$rdepth" --frames "$frames" --every "$frames" \
    "${desktop[@]}" --out "$WORK/r" >/dev/null 2>&1
  expected=$WORK/r/$(printf 'frame-%06d.png' "$frames")
  VEVSAVER_TRACE=1 VEVSAVER_DEPTH=$coredepth VEVSAVER_STOP_AFTER_FRAMES=$frames "$SAVER" --fullscreen "$SAMPLES/$movie.vev" \
    >"$WORK/fs.out" 2>"$WORK/fs.err" &
  pid=$!
  what="$movie full screen $size, X depth $xdepth, drawn at depth $rdepth"
  if wait_same "$expected" 20; then pass "$what: frame $frames equals vev render's"
  else fail "$what: $LAST_DIFF pixels differ from vev render"; fi
  xdotool key a
  wait_gone $pid 10
  if [ "$RC" = 0 ]; then pass "a key press ends the full-screen run (exit 0)"; else fail "key press: exit $RC $(grep -v "DrawList\\|Blt\\|Object\\|Blit\\|Update" "$WORK/fs.err" | tail -5)"; fi
  left=$(leftovers)
  if [ -z "$left" ]; then pass "no temporary files are left"; else fail "left behind: $left"; fi
  stop_x
done

# A display that is no classic size: the largest that fits, scaled with black bars.
start_x 1280x800 24
VEVSAVER_STOP_AFTER_FRAMES=5 "$SAVER" --fullscreen "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/fs.err" &
pid=$!
sleep 0.5
ok=0
for _ in $(seq 50); do
  shot "$WORK/wide.png"
  # 1024x768 scaled to 1066x800 at x = 107: the bars stay black, the picture does not.
  bar=$(convert "$WORK/wide.png" -crop 100x800+0+0 -format '%[fx:maxima]' info: 2>/dev/null)
  mid=$(convert "$WORK/wide.png" -crop 1000x800+140+0 -format '%[fx:mean]' info: 2>/dev/null)
  if [ "$bar" = "0" ] && awk "BEGIN{exit !($mid > 0.05)}"; then ok=1; break; fi
  sleep 0.2
done
if [ $ok = 1 ]; then pass "1280x800 shows 1024x768 scaled with black bars"; else fail "1280x800: bars $bar, picture mean $mid"; fi
xdotool key a
wait_gone $pid 10
stop_x

# ---------------------------------------------------------------- a refused window surface
# As on a compositor that gives no window surface: the renderer shows what vev render draws,
# and a display that gives no renderer either ends the run with a message, not silently.
start_x 1024x768 24
rm -rf "$WORK/r"
"$VEV" render "$SAMPLES/demo.vev" --size 1024x768 --depth 32 --frames 30 --every 30 --out "$WORK/r" >/dev/null 2>&1
VEVSAVER_TRACE=1 VEVSAVER_PRESENT=renderer VEVSAVER_STOP_AFTER_FRAMES=30 "$SAVER" --fullscreen "$SAMPLES/demo.vev" \
  >/dev/null 2>"$WORK/rend.err" &  # stderr kept for the failure line
pid=$!
if wait_same "$WORK/r/frame-000030.png" 20 && grep -q "drawn through the .* renderer" "$WORK/rend.err"; then
  pass "without a window surface the renderer shows frame 30 of vev render"
else fail "renderer path: ${LAST_DIFF:-?} pixels differ $(grep -i "renderer\|cannot\|error\|vevsaver:\|closes\|pointer" "$WORK/rend.err" | head -3)"; fi
xdotool key a
wait_gone $pid 10
if [ "$RC" = 0 ]; then pass "a key ends the run drawn through the renderer"; else fail "renderer run: exit $RC"; fi
VEVSAVER_PRESENT=none "$SAVER" --window=320x240 "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/none.err" &
pid=$!
wait_gone $pid 15
if [ "$RC" = 1 ] && [ "$(grep -c "cannot draw into the window: no window surface" "$WORK/none.err")" = 1 ] && [ -z "$(leftovers)" ]; then
  pass "no surface and no renderer: one message, exit 1, no files left"
else fail "undrawable window: exit $RC, $(head -c 300 "$WORK/none.err")"; fi
stop_x

# ---------------------------------------------------------------- the pointer ends a full-screen run
# The window appearing under a pointer that rests away from the middle is no move, nor is a
# move within the threshold; a move beyond it ends the run, whether relative (a mouse) or an
# absolute jump (a tablet, a remote desktop: xdotool warps the pointer), on either way of
# drawing.
start_x 1024x768 24
# wait_drawn SECONDS: until the screen is no longer black; 0 on success.
wait_drawn() {
  local end=$((SECONDS + $1)) mean
  while [ $SECONDS -lt $end ]; do
    shot "$WORK/now.png"
    mean=$(convert "$WORK/now.png" -format '%[fx:mean]' info: 2>/dev/null)
    awk "BEGIN{exit !(${mean:-0} > 0.02)}" && return 0
    sleep 0.2
  done
  return 1
}
# Xvfb resets (the pointer back in the middle) when its last client leaves: a client stays.
xdotool sleep 600 &
PIDS+=("$!")
for present in surface renderer; do
  for _ in $(seq 50); do
    xdotool mousemove 100 100
    xdotool getmouselocation | grep -q "x:100 y:100 " && break
    sleep 0.1
  done
  VEVSAVER_TRACE=1 VEVSAVER_PRESENT=$present "$SAVER" --fullscreen "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/ptr.err" &
  pid=$!
  wait_drawn 20
  sleep 0.5
  xdotool mousemove_relative 3 -3
  sleep 0.7
  if kill -0 $pid 2>/dev/null; then pass "$present: the window appearing under the pointer and a 3-pixel move leave the run"
  else fail "$present: the run ended without a move: $(grep -a "pointer\|closes" "$WORK/ptr.err" | head -2)"; fi
  xdotool mousemove 700 500
  wait_gone $pid 10
  if [ "$RC" = 0 ] && grep -q "pointer moved from 100,100 " "$WORK/ptr.err"; then pass "$present: an absolute pointer jump ends the run (exit 0)"
  else fail "$present: pointer jump: exit $RC $(grep -a "pointer\|closes" "$WORK/ptr.err" | head -2)"; fi
done
VEVSAVER_STOP_AFTER_FRAMES=5 "$SAVER" --fullscreen "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/ptr.err" &
pid=$!
wait_drawn 20
sleep 0.5
xdotool mousemove_relative 20 0
wait_gone $pid 10
if [ "$RC" = 0 ]; then pass "a relative pointer move ends the run (exit 0)"; else fail "relative move: exit $RC"; fi
stop_x

# ---------------------------------------------------------------- Wayland (weston on X)
# The compositor gives no window surface to a saver that asks without framebuffer
# acceleration: the renderer draws, and its screen shows what vev render draws.
if command -v weston >/dev/null && command -v weston-screenshooter >/dev/null; then
  start_x 1280x1024 24
  export XDG_RUNTIME_DIR=$WORK/wl
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$WORK/wlshots"
  weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --socket=wayland-vev --debug \
    --idle-time=0 --no-config >"$WORK/weston.log" 2>&1 &
  WPID=$!
  PIDS+=("$WPID")
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-vev" ] && break; sleep 0.05; done
  sleep 0.5  # the shell's own surfaces first, so that the saver's lie above them
  # The pointer rests off weston's output: weston still gives the new surface its pointer (an
  # enter), which is no move; moving it over the output afterwards ends the run.
  xdotool mousemove 1200 1000
  rm -rf "$WORK/r"
  "$VEV" render "$SAMPLES/demo.vev" --size 1024x768 --depth 32 --frames 30 --every 30 --out "$WORK/r" >/dev/null 2>&1
  # wayland_saver FRAMES: starts the saver on weston, its standard error in wl.err; sets pid.
  wayland_saver() {
    (unset DISPLAY; WAYLAND_DISPLAY=wayland-vev SDL_VIDEODRIVER=wayland VEVSAVER_TRACE=1 VEVSAVER_STOP_AFTER_FRAMES=$1 \
      exec "$SAVER" --fullscreen "$SAMPLES/demo.vev") >/dev/null 2>"$WORK/wl.err" &
    pid=$!
  }
  wayland_saver 30
  d=missing
  for _ in $(seq 40); do
    sleep 0.5
    rm -f "$WORK"/wlshots/*.png
    (cd "$WORK/wlshots" && WAYLAND_DISPLAY=wayland-vev timeout 5 weston-screenshooter >/dev/null 2>&1)
    d=$(differing "$WORK/r/frame-000030.png" "$(ls "$WORK"/wlshots/*.png 2>/dev/null | head -1)")
    [ "$d" = 0 ] && break
    kill -0 $pid 2>/dev/null || break
  done
  if [ "$d" = 0 ] && grep -q "drawn through the .* renderer" "$WORK/wl.err"; then
    pass "on Wayland the saver draws frame 30 of vev render (through the renderer)"
  else fail "Wayland: $d pixels differ, $(grep -i "renderer\|cannot\|error\|closes\|pointer" "$WORK/wl.err" | head -3)"; fi
  xdotool mousemove 500 400
  sleep 0.3
  xdotool mousemove_relative 20 20
  wait_gone $pid 10
  if [ "$RC" = 0 ] && grep -q "pointer moved" "$WORK/wl.err"; then pass "a pointer move ends the Wayland run (exit 0)"
  else fail "Wayland pointer move: exit $RC"; fi
  xdotool mousemove 1200 1000
  wayland_saver 5
  for _ in $(seq 100); do grep -q "drawn through" "$WORK/wl.err" && break; sleep 0.2; done
  sleep 0.5
  kill -TERM $pid
  wait_gone $pid 10
  if [ "$RC" = 0 ]; then pass "SIGTERM ends the Wayland run"; else fail "Wayland SIGTERM: exit $RC"; fi
  kill "$WPID" 2>/dev/null
  wait "$WPID" 2>/dev/null
  unset XDG_RUNTIME_DIR
  stop_x
else
  echo "$NAME: the Wayland case is skipped: weston is missing (apt-get install weston)"
fi

# ---------------------------------------------------------------- --window-id, input, SIGTERM
start_x 1024x768 24
rm -rf "$WORK/r"
"$VEV" render "$SAMPLES/demo.vev" --size 640x480 --depth 32 --frames 20 --every 20 --out "$WORK/r" >/dev/null 2>&1
make_window 640 480 10 10
if [ -z "$WIN" ]; then fail "the test window could not be made"; else
  VEVSAVER_TRACE=1 VEVSAVER_STOP_AFTER_FRAMES=20 "$SAVER" --window-id "$WIN" "$SAMPLES/demo.vev" \
    >"$WORK/wid.out" 2>"$WORK/wid.err" &
  pid=$!
  if wait_same "$WORK/r/frame-000020.png" 20 "$WIN"; then pass "--window-id draws frame 20 of vev render into the window"
  else fail "--window-id: $LAST_DIFF pixels differ"; fi
  # Its host (the screen-saver daemon) watches the input and ends the hack itself.
  xdotool mousemove 300 300 key a
  xdotool mousemove_relative 40 40 click 1
  sleep 1
  if kill -0 $pid 2>/dev/null; then pass "input does not end a hack in a foreign window"; else fail "input ended the hack"; fi
  kill -TERM $pid
  wait_gone $pid 10
  if [ "$RC" = 0 ] && grep -q "In Deinitialise" "$WORK/wid.err"; then pass "SIGTERM ends it cleanly (Deinitialise, exit 0)"
  else fail "SIGTERM: exit $RC"; fi
  left=$(leftovers)
  if [ -z "$left" ]; then pass "no temporary files are left after SIGTERM"; else fail "left behind after SIGTERM: $left"; fi
fi

# ---------------------------------------------------------------- preview, repainted when exposed
"$VEV" render "$SAMPLES/demo.vev" --preview 152x112 --out "$WORK/p" >/dev/null 2>&1
make_window 152 112 700 10
"$SAVER" /p "$WIN" "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/pv.err" &
pid=$!
if wait_same "$WORK/p/preview.png" 15 "$WIN"; then pass "/p paints the preview picture into the window"; else fail "/p: $LAST_DIFF pixels differ"; fi
echo clear >"$WINCMD"
sleep 0.5
if wait_same "$WORK/p/preview.png" 10 "$WIN"; then pass "the preview is painted again when exposed"; else fail "no repaint after exposure: $LAST_DIFF"; fi
kill -TERM $pid
wait_gone $pid 10
if [ "$RC" = 0 ]; then pass "SIGTERM ends the preview"; else fail "preview SIGTERM: exit $RC"; fi
# The host closes its window: the hack drawing into it ends cleanly.
"$SAVER" --window-id "$WIN" "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/gone.err" &
pid=$!
sleep 1.5
echo destroy >"$WINCMD"
wait_gone $pid 10
if [ "$RC" = 0 ] && [ -z "$(leftovers)" ]; then pass "a destroyed foreign window ends the hack cleanly"
else fail "destroyed window: exit $RC, left: $(leftovers) $(head -c 300 "$WORK/gone.err")"; fi

# ---------------------------------------------------------------- settings dialog
INI=$XDG_CONFIG_HOME/vev/vevsaver.ini
rm -f "$INI"
# open_dialog: starts "vevsaver /c"; sets DPID and DWIN.
open_dialog() {
  "$SAVER" /c >"$WORK/dlg.out" 2>"$WORK/dlg.err" &
  DPID=$!
  DWIN=""
  for _ in $(seq 100); do
    DWIN=$(xdotool search --name "About Tessarin Screensavers" 2>/dev/null | head -1)
    [ -n "$DWIN" ] && break
    sleep 0.1
  done
  sleep 0.3
  xdotool windowfocus "$DWIN" 2>/dev/null
  sleep 0.2
}
open_dialog
if [ -z "$DWIN" ]; then fail "the settings dialog did not open: $(head -c 300 "$WORK/dlg.err")"; else
  xdotool key Escape
  sleep 0.5
  if kill -0 $DPID 2>/dev/null && [ ! -f "$INI" ]; then pass "Esc leaves the dialog open and writes nothing"; else fail "Esc closed the dialog or wrote"; fi
  xdotool key Tab space
  sleep 0.3
  xdotool key Return
  wait_gone $DPID 10
  if [ "$RC" = 0 ] && grep -qx "SoundsOn=N" "$INI" && grep -qx "\[EnableSound\]" "$INI"; then pass "/c: the box untoggled by keyboard and OK write N"
  else fail "/c keyboard: exit $RC, profile: $(cat "$INI" 2>/dev/null)"; fi
  # The mouse: the box (59, 93 units) and OK (115, 125 units) at 1.5 x the 6 x 13 base units.
  open_dialog
  xdotool mousemove --window "$DWIN" 145 238 click 1
  sleep 0.3
  xdotool mousemove --window "$DWIN" 314 321 click 1
  wait_gone $DPID 10
  if [ "$RC" = 0 ] && grep -qx "SoundsOn=Y" "$INI"; then pass "/c: a click on the box and on OK write Y"
  else fail "/c mouse: exit $RC, profile: $(cat "$INI" 2>/dev/null)"; fi

  # The movie: a path typed into the field (31, 107 units) and OK store it; a run without a
  # PROJECT plays it; a choice gone missing plays the default movie without a word.
  open_dialog
  xdotool mousemove --window "$DWIN" 220 275 click 1
  sleep 0.2
  xdotool type --delay 20 "$SAMPLES/wander.vev"
  xdotool key Return
  wait_gone $DPID 10
  if [ "$RC" = 0 ] && grep -qxF "Path=$SAMPLES/wander.vev" "$INI" && grep -qx "SoundsOn=Y" "$INI"; then
    pass "/c: a path typed into the field and OK store the movie"
  else fail "/c movie field: exit $RC, profile: $(cat "$INI" 2>/dev/null)"; fi
  for movie in wander demo; do
    [ $movie = demo ] && sed -i "s|^Path=.*|Path=$WORK/gone/wander.vev|" "$INI"
    rm -rf "$WORK/r"
    "$VEV" render "$SAMPLES/$movie.vev" --size 1024x768 --depth 32 --frames 20 --every 20 --out "$WORK/r" >/dev/null 2>&1
    VEVSAVER_STOP_AFTER_FRAMES=20 "$SAVER" --fullscreen >/dev/null 2>"$WORK/chosen.err" &
    pid=$!
    what="the chosen movie"
    [ $movie = demo ] && what="a choice gone missing: the default movie"
    if wait_same "$WORK/r/frame-000020.png" 20; then pass "without a PROJECT, $what plays (frame 20 of vev render)"
    else fail "$what: ${LAST_DIFF:-?} pixels differ $(head -c 300 "$WORK/chosen.err")"; fi
    xdotool key a
    wait_gone $pid 10
    if [ "$RC" = 0 ] && ! grep -q "^\[Error\]" "$WORK/chosen.err"; then pass "$what: no box, exit 0"
    else fail "$what: exit $RC, $(grep "^\[" "$WORK/chosen.err" | head -2)"; fi
  done
  # A path that does not open keeps the dialog open with a box (on standard error here);
  # "Default" (7, 125 units) empties the field and OK stores the empty choice.
  VEVSAVER_BOXES=stderr open_dialog
  if [ -n "$DWIN" ]; then
    xdotool mousemove --window "$DWIN" 220 275 click 1
    xdotool key ctrl+u
    xdotool type --delay 20 "$WORK/gone/x.vev"
    xdotool key Return
    sleep 0.5
    if kill -0 $DPID 2>/dev/null && grep -qF "[Error] The movie cannot be opened ($WORK/gone/x.vev)" "$WORK/dlg.err"; then
      pass "/c: OK on a movie that does not open says so and leaves the dialog open"
    else fail "/c missing movie: $(head -c 300 "$WORK/dlg.err")"; fi
    xdotool mousemove --window "$DWIN" 70 321 click 1
    sleep 0.3
    xdotool key Return
    wait_gone $DPID 10
    if [ "$RC" = 0 ] && grep -qx "Path=" "$INI"; then pass "/c: Default and OK store no movie (the default)"
    else fail "/c Default: exit $RC, profile: $(cat "$INI" 2>/dev/null)"; fi
  else fail "the settings dialog did not open again"; fi
fi

# ---------------------------------------------------------------- sound through the disk driver
# raw_loud FILE [FROM_SECONDS]: 0 when the s16le stereo file has a sample beyond +-64 after FROM.
raw_loud() {
  python3 - "$1" "${2:-0}" <<'EOF'
import struct, sys
try:
    data = open(sys.argv[1], "rb").read()
except OSError:
    sys.exit(1)
start = int(float(sys.argv[2]) * 44100) * 4
data = data[start:len(data) - len(data) % 2]
sys.exit(0 if any(abs(v) > 64 for v in struct.unpack("<%dh" % (len(data) // 2), data)) else 1)
EOF
}
printf '[EnableSound]\nSoundsOn=Y\n' >"$INI"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/wave.raw VEVSAVER_TRACE=1 \
  "$SAVER" --window=640x480 "$SAMPLES/wander.vev" >/dev/null 2>"$WORK/wave.err" &
pid=$!
sleep 4
kill -TERM $pid
wait_gone $pid 10
if grep -q "Wave player plays .*temp1.wav looping" "$WORK/wave.err" && raw_loud "$WORK/wave.raw"; then
  pass "a looping wave background reaches the audio device"
else fail "wave background: exit $RC, no sound in $(stat -c %s "$WORK/wave.raw" 2>/dev/null) bytes"; fi

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/midi.raw VEVSAVER_TRACE=1 \
  "$SAVER" --window=640x480 "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/midi.err" &
pid=$!
replays=0
for _ in $(seq 250); do
  replays=$(grep -c "Sequencer plays device" "$WORK/midi.err")
  [ "$replays" -ge 2 ] && break
  sleep 0.1
done
sleep 1
kill -TERM $pid
wait_gone $pid 10
if [ "$replays" -ge 2 ] && raw_loud "$WORK/midi.raw"; then pass "a looping MIDI track is heard and starts again when it ends"
else fail "MIDI: $replays plays, exit $RC"; fi

printf '[EnableSound]\nSoundsOn=N\n' >"$INI"
rm -f "$WORK/off.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/off.raw VEVSAVER_TRACE=1 \
  "$SAVER" --window=640x480 "$SAMPLES/wander.vev" >/dev/null 2>"$WORK/off.err" &
pid=$!
sleep 2
kill -TERM $pid
wait_gone $pid 10
if ! grep -q "Wave player plays\|Sequencer plays" "$WORK/off.err" && ! raw_loud "$WORK/off.raw"; then
  pass "with sound effects off nothing is played"
else fail "sound off still played"; fi
stop_x

# ---------------------------------------------------------------- install layout
if cmake --install "$OLDPWD_BUILD" --prefix "$WORK/inst" >"$WORK/install.log" 2>&1; then
  missing=""
  for f in bin/vevsaver bin/vev share/xscreensaver/config/vevsaver.xml share/applications/vevsaver.desktop \
           share/vev/demo.vev share/vev/separate.vev share/vev/separate/fish.act; do
    [ -e "$WORK/inst/$f" ] || missing="$missing $f"
  done
  if [ -z "$missing" ]; then pass "cmake --install puts the saver, vev, the movies, the config and the entry in place"
  else fail "install lacks:$missing"; fi
else fail "cmake --install failed: $(tail -3 "$WORK/install.log")"; fi

echo "sdl.sh: $FAILS failure(s)"
[ "$FAILS" = 0 ]
