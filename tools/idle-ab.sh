#!/bin/bash
# Which of two vevsaver builds takes less of a core, measured side by side: single runs of
# tests/e2e/idle.sh move by 15 % or more with the machine's load, and read CPU in 10 ms ticks.
# Each round plays both savers at once, each full screen on its own Xvfb (1024x768x24, the
# 50-mover demo without tracks, as idle.sh plays it), and reads the CPU time of every thread
# from /proc/PID/task/*/schedstat over the round. The savers swap servers every round, which
# cancels what one server's place costs. Prints each round's B/A and their median.
#
# usage: tools/idle-ab.sh SAVER_A SAVER_B [SECONDS_PER_ROUND] [ROUNDS]   (default 10 and 8)
#        A saver may be a command with environment assignments before it, in one word:
#        tools/idle-ab.sh build/old/vevsaver "GLIBC_TUNABLES=... build/default/apps/vevsaver/vevsaver"
#        VEV_BUILD_DIR: where vev and the samples come from (default build/default)
set -uo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
A=$1
B=$2
SECS=${3:-10}
ROUNDS=${4:-8}
BUILD=${VEV_BUILD_DIR:-build/default}
VEV=$PWD/$BUILD/apps/vev/vev
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "idle-ab.sh: $tool is missing" >&2; exit 1; }
done
[ -x "$VEV" ] || { echo "idle-ab.sh: no $VEV (build first)" >&2; exit 1; }

WORK=$(mktemp -d)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$WORK"' EXIT

"$VEV" unpack "$PWD/$BUILD/samples/demo.vev" "$WORK/demo" >/dev/null || exit 1
python3 - "$WORK/demo/movie.json" <<'EOF' || exit 1
import json, sys
path = sys.argv[1]
m = json.load(open(path))
m["settings"]["MoverCount"] = 50
m["settings"]["EntryDelay"] = 0
m["sound_names"] = [""] * 4
m["tracks"] = [None] * 4
json.dump(m, open(path, "w"))
EOF
"$VEV" make "$WORK/demo/movie.json" -o "$WORK/fifty.vev" >/dev/null || exit 1

# start_x NAME: a private X server; prints its display number.
start_x() {
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$WORK/display.$1" >"$WORK/xvfb.$1.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 50); do
    [ -s "$WORK/display.$1" ] && break
    sleep 0.1
  done
  [ -s "$WORK/display.$1" ] || { echo "idle-ab.sh: Xvfb did not start" >&2; exit 1; }
}
start_x one
start_x two
D1=$(head -1 "$WORK/display.one")
D2=$(head -1 "$WORK/display.two")

# run DISPLAY SAVER NAME: one saver in the background; its pid in RUN_PID.
run() {
  (
    export DISPLAY=:$1 SDL_AUDIODRIVER=dummy VEVSAVER_BOXES=stderr TMPDIR=$WORK XDG_CONFIG_HOME=$WORK/config.$3
    # shellcheck disable=SC2086  # the saver may carry environment assignments
    exec env $2 --fullscreen "$WORK/fifty.vev" >/dev/null 2>"$WORK/saver.$3.err"
  ) &
  RUN_PID=$!
  PIDS+=("$RUN_PID")
}
cpu() {
  local sum=0 t
  for t in /proc/"$1"/task/*; do sum=$((sum + $(cut -d' ' -f1 "$t/schedstat"))); done
  echo "$sum"
}

RATIOS=()
for r in $(seq "$ROUNDS"); do
  if [ $((r % 2)) = 1 ]; then run "$D1" "$A" a; else run "$D2" "$A" a; fi
  PA=$RUN_PID
  if [ $((r % 2)) = 1 ]; then run "$D2" "$B" b; else run "$D1" "$B" b; fi
  PB=$RUN_PID
  sleep 3
  if ! kill -0 "$PA" 2>/dev/null || ! kill -0 "$PB" 2>/dev/null; then
    echo "idle-ab.sh: a saver ended early:" >&2
    cat "$WORK/saver.a.err" "$WORK/saver.b.err" >&2
    exit 1
  fi
  a0=$(cpu "$PA")
  b0=$(cpu "$PB")
  sleep "$SECS"
  a1=$(cpu "$PA")
  b1=$(cpu "$PB")
  kill "$PA" "$PB" 2>/dev/null
  wait "$PA" "$PB" 2>/dev/null
  q=$(python3 -c "a = $a1 - $a0; b = $b1 - $b0; print('%.3f' % (b / a if a else float('nan')))")
  echo "round $r: A $(python3 -c "print('%.2f' % (($a1 - $a0) / 1e7 / $SECS))") % of a core, B/A $q"
  RATIOS+=("$q")
done
python3 -c "import statistics; v = [$(IFS=,; echo "${RATIOS[*]}")]; print('median B/A %.3f over %d rounds' % (statistics.median(v), len(v)))"
