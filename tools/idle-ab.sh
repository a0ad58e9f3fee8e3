#!/bin/bash
# Which of two vevsaver builds takes less of a core, measured side by side: single runs of
# tests/e2e/idle.sh move by 15 % or more with the machine's load, and read CPU in 10 ms ticks.
# Each round plays both savers at once, each full screen on its own Xvfb (1024x768x24, the
# 50-mover demo without tracks, as idle.sh plays it), and reads the CPU time of every thread
# from /proc/PID/task/*/schedstat over the round. The savers swap servers every round, which
# cancels what one server's place costs. Prints each round's B/A and their median.
#
# usage: tools/idle-ab.sh SAVER_A SAVER_B [SECONDS_PER_ROUND] [ROUNDS]   (default 10 and 8;
#        relative paths are taken from the project folder)
#        A saver may be a command with environment assignments before it, in one word:
#        tools/idle-ab.sh build/old/vevsaver "GLIBC_TUNABLES=... build/default/apps/vevsaver/vevsaver"
#        VEV_BUILD_DIR: where vev, vevsaver and the samples come from (default build/default)
set -uo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
A=$1
B=$2
SECS=${3:-10}
ROUNDS=${4:-8}
BUILD=${VEV_BUILD_DIR:-build/default}
NAME=idle-ab.sh
. tests/e2e/saver_x11.sh
saver_x11_prelude "xvfb python3" Xvfb python3
fifty_movers_movie "$WORK/fifty.vev"
start_x 1024x768 24
D1=$DISPLAY
start_x 1024x768 24
D2=$DISPLAY

# run DISPLAY SAVER NAME: one saver in the background; its pid in RUN_PID.
run() {
  (
    export DISPLAY=$1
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
