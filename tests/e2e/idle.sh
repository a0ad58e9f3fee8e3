#!/bin/bash
# How much of a core vevsaver takes while it plays: 50 movers on a 1024 x 768 Xvfb screen at
# its 60 Hz, the demo movie without its tracks (sound has threads of its own), full screen as
# sdl.sh starts it. CPU time (utime + stime of /proc/PID/stat, every thread) over ~10 s after a
# settling start. Prints the share; fails only well above what a paced player needs, since the
# machines that run this are shared.
#
# usage: tests/e2e/idle.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
#        IDLE_LIMIT=percent of a core that fails the run (default 10)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
LIMIT=${IDLE_LIMIT:-10}
NAME=idle.sh
. tests/e2e/saver_x11.sh
saver_x11_prelude "xvfb python3" Xvfb python3

fifty_movers_movie "$WORK/fifty.vev"

start_x 1024x768 24

"$SAVER" --fullscreen "$WORK/fifty.vev" >/dev/null 2>"$WORK/saver.err" &
SPID=$!
PIDS+=("$SPID")
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$SPID/stat" 2>/dev/null; }
t0=$(ticks)
s0=$(date +%s.%N)
sleep 10
t1=$(ticks)
s1=$(date +%s.%N)
if [ -z "$t0" ] || [ -z "$t1" ]; then
  echo "FAIL: vevsaver ended early" >&2
  cat "$WORK/saver.err" >&2
  exit 1
fi
share=$(python3 -c "print('%.2f' % (100.0 * ($t1 - $t0) / $(getconf CLK_TCK) / ($s1 - $s0)))")
threads=$(ls "/proc/$SPID/task" 2>/dev/null | wc -l)
echo "idle.sh: vevsaver, 50 movers at 1024x768: $share % of a core ($threads threads)"
if python3 -c "import sys; sys.exit(0 if $share <= $LIMIT else 1)"; then
  echo "ok: at most $LIMIT % of a core"
  echo "1 passed, 0 failed"
  exit 0
fi
echo "FAIL: $share % of a core is above $LIMIT %" >&2
echo "0 passed, 1 failed"
exit 1
