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
SAVER=$PWD/$BUILD/apps/vevsaver/vevsaver
VEV=$PWD/$BUILD/apps/vev/vev
SAMPLES=$PWD/$BUILD/samples
LIMIT=${IDLE_LIMIT:-10}

for tool in Xvfb python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "idle.sh: SKIP: $tool is missing (apt-get install xvfb python3)"
    exit 0
  fi
done
if [ ! -x "$SAVER" ]; then
  echo "idle.sh: SKIP: no vevsaver in $BUILD (configure with -DVEV_SDL=ON and build it)"
  exit 0
fi
[ -x "$VEV" ] || { echo "idle.sh: no vev in $BUILD (build it first)" >&2; exit 1; }
[ -f "$SAMPLES/demo.vev" ] || { echo "idle.sh: no sample movies in $SAMPLES (build target samples)" >&2; exit 1; }

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export TMPDIR=$WORK/tmp
export XDG_CONFIG_HOME=$WORK/config
export SDL_AUDIODRIVER=dummy
export VEVSAVER_BOXES=stderr
mkdir -p "$TMPDIR"

# The movie: the demo with 50 movers that all enter at once, and no tracks.
"$VEV" unpack "$SAMPLES/demo.vev" "$WORK/demo" >/dev/null || { echo "idle.sh: vev unpack failed" >&2; exit 1; }
python3 - "$WORK/demo/movie.json" <<'EOF' || exit 1
import json, sys
path = sys.argv[1]
m = json.load(open(path))
m["settings"]["MoverCount"] = 50
m["settings"]["EntryDelay"] = 0
m["sound_names"] = [""] * 4
m["tracks"] = [None] * 4
json.dump(m, open(path, "w"), indent=2)
EOF
"$VEV" make "$WORK/demo/movie.json" -o "$WORK/fifty.vev" >/dev/null || { echo "idle.sh: vev make failed" >&2; exit 1; }

exec 9>"$WORK/displayfd"
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=("$!")
for _ in $(seq 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.05; done
exec 9>&-
[ -s "$WORK/displayfd" ] || { echo "idle.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$WORK/displayfd")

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
