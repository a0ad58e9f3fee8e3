#!/usr/bin/env bash
# Monitors and modes that change under a running saver (Xephyr, resizeable, inside Xvfb): while
# `vevsaver --fullscreen` and the xscreensaver hack (`--root`) play, the screen is resized with
# RandR and RandR 1.5 monitors are added and removed (xrandr --setmonitor / --delmonitor).
# Within a second every monitor shows the movie again, fitted to it with the aspect kept
# (fit.py: the frame of vev render at the run's virtual size, scaled into the middle, black
# bars round it); the saver neither ends nor grows in memory or descriptors; a key (full
# screen) or SIGTERM (the hack) ends it with status 0.
# The movie is held at one frame (VEVSAVER_STOP_AFTER_FRAMES) so that shots can be compared.
#
# usage: tests/e2e/randr.sh [BUILD_DIR]   (default: build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
SAVER=$PWD/$BUILD/apps/vevsaver/vevsaver
VEV=$PWD/$BUILD/apps/vev/vev
SAMPLES=$PWD/$BUILD/samples
HERE=$PWD/tests/e2e

for tool in Xvfb Xephyr xrandr xdotool xwd convert python3; do
  command -v "$tool" >/dev/null || { echo "randr.sh: SKIP: $tool is missing (tools/install-deps.sh)"; exit 0; }
done
[ -x "$SAVER" ] || { echo "randr.sh: SKIP: no vevsaver in $BUILD (configure with -DVEV_SDL=ON)"; exit 0; }
[ -x "$VEV" ] && [ -f "$SAMPLES/demo.vev" ] || { echo "randr.sh: no vev or samples in $BUILD" >&2; exit 1; }

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export TMPDIR=$WORK/tmp XDG_CONFIG_HOME=$WORK/config SDL_AUDIODRIVER=dummy VEVSAVER_BOXES=stderr
export MAGICK_TEMPORARY_PATH=$WORK/magick
mkdir -p "$TMPDIR" "$MAGICK_TEMPORARY_PATH"
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# The outer server only hosts Xephyr's window, which RandR resizes up to 1600x1200. -noreset:
# the monitors a client sets stay after it leaves.
exec 9>"$WORK/displayfd"
Xvfb -displayfd 9 -screen 0 1700x1300x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=("$!")
for _ in $(seq 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.05; done
exec 9>&-
OUTER=:$(head -1 "$WORK/displayfd")
for n in $(seq 90 130); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
DISPLAY=$OUTER Xephyr ":$n" -resizeable -noreset -screen 1280x800 -nolisten tcp -ac >"$WORK/xephyr.log" 2>&1 &
PIDS+=("$!")
export DISPLAY=:$n
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "randr.sh: Xephyr did not start: $(head -c 300 "$WORK/xephyr.log")" >&2; exit 1; }

FRAMES=40
# The virtual screen of a 1280x800 start is the largest mode that fits it: every later layout
# shows that same picture, fitted.
VIRTUAL=1024x768
"$VEV" render "$SAMPLES/demo.vev" --size $VIRTUAL --frames $FRAMES --every $FRAMES --out "$WORK/render" >/dev/null 2>&1
MODE=$WORK/render/$(printf 'frame-%06d.png' $FRAMES)
[ -f "$MODE" ] || { echo "randr.sh: vev render made no frame" >&2; exit 1; }

# shows MONITOR...: whether one shot of the screen has each monitor (WxH+X+Y) showing the frame
# fitted to it; LAST tells what differed.
shows() {
  local ok=1 m out
  LAST=""
  xwd -root -silent 2>/dev/null | convert xwd:- "png:$WORK/shot.png" 2>/dev/null
  for m in "$@"; do
    convert "$WORK/shot.png" -crop "$m" +repage "png24:$WORK/crop.png" 2>/dev/null
    out=$(python3 "$HERE/fit.py" "$MODE" "$WORK/crop.png" 2>&1) || ok=0
    LAST="$LAST [$m: $(echo "$out" | tail -1)]"
  done
  [ $ok = 1 ]
}
# fitted SECONDS MONITOR...: polls until the monitors show it, for at most SECONDS.
fitted() {
  local end=$((SECONDS + $1))
  shift
  until shows "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}
# settle: the layout every step starts from: 1280x800, the one automatic monitor.
settle() {
  xrandr --delmonitor L >/dev/null 2>&1
  xrandr --delmonitor R >/dev/null 2>&1
  xrandr -s 1280x800 >/dev/null 2>&1
}
usage() {  # usage PID: "rss_kb fds"
  echo "$(awk '/^VmRSS:/{print $2}' "/proc/$1/status" 2>/dev/null) $(find "/proc/$1/fd" -mindepth 1 2>/dev/null | wc -l)"
}
# The changes, each followed by the monitors that must show the movie within a second full
# screen, and by what the hack must cover: it draws into the one root window, fitted to it
# whole (xscreensaver itself gives a hack one window a monitor). Monitor L takes the screen's
# one output, so that the automatic whole-screen monitor goes; R has none.
STEPS=(
  "xrandr -s 1024x768|1024x768+0+0|1024x768+0+0"
  "xrandr -s 1600x1200|1600x1200+0+0|1600x1200+0+0"
  "xrandr -s 1280x800|1280x800+0+0|1280x800+0+0"
  "xrandr --setmonitor L 640/170x800/210+0+0 default --setmonitor R 640/170x800/210+640+0 none|640x800+0+0 640x800+640+0|1280x800+0+0"
  "xrandr --delmonitor R|640x800+0+0|1280x800+0+0"
  "xrandr --delmonitor L|1280x800+0+0|1280x800+0+0"
)
# play NAME ARGS...: the saver with ARGS through every step; a key ends it.
play() {
  local name=$1 pid step change monitors whole before after
  shift
  settle
  VEVSAVER_STOP_AFTER_FRAMES=$FRAMES "$SAVER" "$@" "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/$name.err" &
  pid=$!
  PIDS+=("$pid")
  if fitted 30 1280x800+0+0; then pass "$name: 1280x800 shows the movie fitted"; else fail "$name: at the start:$LAST"; fi
  # Twice round: what the first round left behind shows as growth in the second.
  for round in 1 2; do
    [ "$round" = 2 ] && before=$(usage "$pid")
    for step in "${STEPS[@]}"; do
      IFS='|' read -r change monitors whole <<<"$step"
      [ "$name" = root ] && monitors=$whole
      $change >/dev/null 2>&1
      # shellcheck disable=SC2086
      if ! kill -0 "$pid" 2>/dev/null; then
        fail "$name: ended after '$change': $(tail -c 300 "$WORK/$name.err")"
        return
      elif sleep 1 && shows $monitors; then
        [ "$round" = 1 ] && pass "$name: after '$change' within 1 s: $monitors"
      else
        fail "$name: after '$change' (round $round), not within 1 s:$LAST"
        fitted 5 $monitors && echo "  ($name: it did within 5 s)"
      fi
    done
  done
  after=$(usage "$pid")
  # shellcheck disable=SC2086
  set -- $before $after
  if [ "$#" = 4 ] && [ $(($3 - $1)) -le 2048 ] && [ "$4" -le "$2" ]; then
    pass "$name: memory ${1}->${3} kB, descriptors $2->$4 over a second round of changes"
  else
    fail "$name: grew over a second round of changes: rss/fds $before -> $after"
  fi
  # A key ends the full-screen saver; xscreensaver ends its hack with SIGTERM.
  local how="a key"
  if [ "$name" = root ]; then how=SIGTERM; kill -TERM "$pid"; else xdotool key space; fi
  local end=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: $how did not end it"
    kill -9 "$pid" 2>/dev/null
  else
    wait "$pid"
    local rc=$?
    if [ "$rc" = 0 ]; then pass "$name: $how ends it (exit 0)"; else fail "$name: exit $rc: $(tail -c 300 "$WORK/$name.err")"; fi
  fi
}

play fullscreen --fullscreen
play root --root

echo "randr.sh: $FAILS failure(s)"
[ "$FAILS" = 0 ]
