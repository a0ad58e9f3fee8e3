#!/bin/bash
# vevsaver on a desktop that changes under it, on a private Xvfb: the display server killed
# mid-run (full screen and --root), the process stopped for 5 s and continued, the clock moved
# an hour forward and back (libfaketime), and the allocations of a steady full-screen run with
# 50 movers, by whose they are. Frame times come from a preloaded observer (live_shim.c) that
# notes every picture shown with the kernel's monotonic clock.
#
# usage: tests/e2e/live_desktop.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
NAME=live_desktop.sh
. tests/e2e/saver_x11.sh
saver_x11_prelude "xvfb python3 build-essential" Xvfb python3 cc
REPO=$PWD
mkdir -p "$WORK/cwd"
cd "$WORK/cwd"
ulimit -c unlimited 2>/dev/null  # a crash would leave a core here
live_observer
fifty_movers_movie "$WORK/fifty.vev"

# frames_ok WHAT: the frames after the event came one period apart, at the rate, with no burst.
frames_ok() {
  local before first next short rate
  before=$(figure before_ms) first=$(figure first_ms) next=$(figure next_ms) short=$(figure short) rate=$(figure rate)
  echo "  $1: $FIGURES"
  if python3 -c "import sys; b,f,n,s,r=map(float,sys.argv[1:]); sys.exit(0 if b>0 and 0<=f<=max(100,3*b) and b/3<=n<=4*b and s<=1 and r>=30 else 1)" \
    "$before" "$first" "$next" "$short" "$rate"; then
    pass "$1: the next frame one period later, no catch-up burst, $rate frames/s after"
  else
    fail "$1: $FIGURES"
  fi
}

# ---------------------------------------------------------------- the display server dies
for mode in --fullscreen --root; do
  start_x 1024x768 24
  "$SAVER" "$mode" "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/died.err" &
  SPID=$!
  PIDS+=("$SPID")
  sleep 2
  if ! kill -0 "$SPID" 2>/dev/null; then
    fail "server dies $mode: vevsaver ended before the server did: $(head -3 "$WORK/died.err")"
    stop_x
    continue
  fi
  kill -9 "$XPID"
  gone_within "$SPID" 3
  { wait "$XPID"; } 2>/dev/null
  lines=$(grep -c . "$WORK/died.err")
  cores=$(find "$WORK/cwd" -name 'core*' | wc -l)
  if [ "$RC" != 0 ] && [ "$RC" -lt 128 ] && [ "$ENDED_MS" -le 1000 ] && [ "$lines" = 1 ] &&
    grep -q '^vevsaver: .*display' "$WORK/died.err" && [ "$cores" = 0 ] && [ -z "$(leftovers)" ]; then
    pass "server dies $mode: ended in $ENDED_MS ms, status $RC, one line, no core, no files left"
  else
    fail "server dies $mode: status $RC after $ENDED_MS ms, $lines line(s) '$(head -c 200 "$WORK/died.err")', $cores core(s), left: $(leftovers)"
  fi
  rm -rf "${TMPDIR:?}"/*
done

# ---------------------------------------------------------------- stopped for 5 s
start_x 1024x768 24
LIVE_FRAME_LOG=$WORK/stop.frames LD_PRELOAD=$SHIM "$SAVER" --fullscreen "$WORK/fifty.vev" >/dev/null 2>"$WORK/stop.err" &
SPID=$!
PIDS+=("$SPID")
sleep 3
stopped=$(now_ns)
kill -STOP "$SPID"
sleep 5
event=$(now_ns)
kill -CONT "$SPID"
sleep 2.5
FIGURES=$(python3 "$FRAMES_PY" "$WORK/stop.frames" "$event" "$stopped")
frames_ok "SIGSTOP for 5 s, then SIGCONT"
kill "$SPID"
gone_within "$SPID" 2
[ "$RC" = 0 ] && [ -z "$(leftovers)" ] && pass "stopped and continued: SIGTERM ends it in $ENDED_MS ms, nothing left" ||
  fail "stopped and continued: SIGTERM: status $RC after $ENDED_MS ms, left: $(leftovers)"
stop_x

# ---------------------------------------------------------------- the clock jumps
FAKETIME_LIB=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
if [ -z "$FAKETIME_LIB" ]; then
  echo "$NAME: SKIP: the clock jumps: no libfaketime (apt-get install faketime)"
else
  start_x 1024x768 24
  echo "+0" >"$WORK/faketime"
  FAKETIME_TIMESTAMP_FILE=$WORK/faketime FAKETIME_NO_CACHE=1 LIVE_FRAME_LOG=$WORK/clock.frames \
    LD_PRELOAD="$SHIM:$FAKETIME_LIB" "$SAVER" --fullscreen "$WORK/fifty.vev" >/dev/null 2>"$WORK/clock.err" &
  SPID=$!
  PIDS+=("$SPID")
  sleep 3
  forward=$(now_ns)
  echo "+3600" >"$WORK/faketime"
  sleep 2.5
  back=$(now_ns)
  echo "+0" >"$WORK/faketime"
  sleep 2.5
  FIGURES=$(python3 "$FRAMES_PY" "$WORK/clock.frames" "$forward")
  frames_ok "the clock an hour forward"
  FIGURES=$(python3 "$FRAMES_PY" "$WORK/clock.frames" "$back")
  frames_ok "the clock an hour back"
  kill "$SPID"
  gone_within "$SPID" 2
  [ "$RC" = 0 ] && [ -z "$(leftovers)" ] && pass "the clock jumps: SIGTERM ends it in $ENDED_MS ms, nothing left" ||
    fail "the clock jumps: SIGTERM: status $RC after $ENDED_MS ms, left: $(leftovers) $(head -3 "$WORK/clock.err")"
  stop_x
fi

# ---------------------------------------------------------------- allocations of a steady run
# The demo movie with 50 movers, without its tracks and with them (music and effects on the
# dummy audio driver): 10 s counted after 3 s, by the first object on each stack.
sound_movie() {
  "$VEV" unpack "$SAMPLES/demo.vev" "$WORK/demo50" >/dev/null || { echo "$NAME: vev unpack failed" >&2; exit 1; }
  python3 - "$WORK/demo50/movie.json" <<'EOF' || exit 1
import json, sys
m = json.load(open(sys.argv[1]))
m["settings"]["MoverCount"] = 50
m["settings"]["EntryDelay"] = 0
json.dump(m, open(sys.argv[1], "w"), indent=2)
EOF
  "$VEV" make "$WORK/demo50/movie.json" -o "$1" >/dev/null || { echo "$NAME: vev make failed" >&2; exit 1; }
}
sound_movie "$WORK/demo50.vev"
steady_allocations() {
  local what=$1 movie=$2 frames total summary ours
  start_x 1024x768 24
  rm -f "$WORK/alloc"
  LIVE_ALLOC_LOG=$WORK/alloc LIVE_ALLOC_FROM_MS=3000 LIVE_ALLOC_TO_MS=13000 LD_PRELOAD=$SHIM \
    "$SAVER" --fullscreen "$movie" >/dev/null 2>"$WORK/alloc.err" &
  SPID=$!
  PIDS+=("$SPID")
  sleep 13.5
  kill "$SPID"
  gone_within "$SPID" 2
  stop_x
  if [ ! -s "$WORK/alloc" ]; then
    fail "steady allocations, $what: no count written (status $RC: $(head -3 "$WORK/alloc.err"))"
    return
  fi
  read -r _ frames _ total <"$WORK/alloc"
  summary=$(awk '/^[0-9]+ [^ ]+$/ { n[$2] += $1 } END { for (o in n) printf "%s %d\n", o, n[o] }' "$WORK/alloc" | sort -k2 -nr)
  ours=$(awk '$1 == "vevsaver" { print $2 }' <<<"$summary")
  echo "  steady 10 s, $what: $frames frames, $total allocations ($(python3 -c "print('%.2f' % ($total / max(1, $frames)))") a frame)"
  while read -r owner count; do
    [ -n "$owner" ] && echo "    $owner: $count ($(python3 -c "print('%.3f' % ($count / max(1, $frames)))") a frame)"
  done <<<"$summary"
  if [ "$frames" -ge 300 ] && [ "${ours:-0}" = 0 ]; then
    pass "steady allocations, $what: none of vevsaver's own in $frames frames"
  else
    fail "steady allocations, $what: $frames frames, ${ours:-0} of vevsaver's own:"
    awk '/^[0-9]+ vevsaver$/ { p = 1; print; next } /^[0-9]+ / { p = 0 } p' "$WORK/alloc" | head -40 >&2
  fi
}
steady_allocations "50 movers, no sound" "$WORK/fifty.vev"
steady_allocations "50 movers with music and effects" "$WORK/demo50.vev"

echo "$NAME: $FAILS failure(s)"
[ "$FAILS" = 0 ]
