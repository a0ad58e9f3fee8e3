#!/bin/bash
# Long run of the real saver: `vevsaver --fullscreen` on a private Xvfb for MINUTES minutes,
# once with the busiest sample (sparkle) and once with a movie of 512 movers (the demo's cast,
# made with vev make), both at the same time. Every minute it samples, from /proc, each saver's
# resident memory (VmRSS), open file descriptors and threads. Fails when a saver dies early, or
# when a quantity at the end is above its value after the first minute (the warm-up) by more
# than its tolerance. Too long for CI: run it by hand.
#
# usage: tools/longrun.sh [BUILD_DIR [MINUTES]]   (default: build/default, 60)
# environment: LONGRUN_RSS_KB (tolerance, default 1024), LONGRUN_INTERVAL (seconds between
# samples, default 60), LONGRUN_KEEP (folder to copy the sample tables into)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/default}
MINUTES=${2:-60}
RSS_TOLERANCE_KB=${LONGRUN_RSS_KB:-1024}
INTERVAL=${LONGRUN_INTERVAL:-60}
case "$MINUTES$INTERVAL" in '' | *[!0-9]*) echo "longrun.sh: minutes and interval are whole numbers" >&2; exit 2 ;; esac
SAVER=$PWD/$BUILD/apps/vevsaver/vevsaver
VEV=$PWD/$BUILD/apps/vev/vev
SAMPLES=$PWD/$BUILD/samples
command -v Xvfb >/dev/null || { echo "longrun.sh: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }
[ -x "$SAVER" ] && [ -x "$VEV" ] || { echo "longrun.sh: no vevsaver or vev in $BUILD (build it first)" >&2; exit 2; }
[ -f "$SAMPLES/sparkle.vev" ] || { echo "longrun.sh: no sample movies in $SAMPLES" >&2; exit 2; }

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export TMPDIR=$WORK/tmp XDG_CONFIG_HOME=$WORK/config SDL_AUDIODRIVER=dummy VEVSAVER_BOXES=stderr
mkdir -p "$TMPDIR"

"$VEV" unpack "$SAMPLES/demo.vev" "$WORK/many" >/dev/null || { echo "longrun.sh: cannot unpack the demo" >&2; exit 2; }
python3 - "$WORK/many/movie.json" <<'PY' || exit 2
import json, sys
path = sys.argv[1]
movie = json.load(open(path))
movie["settings"]["MoverCount"] = 512
json.dump(movie, open(path, "w"), indent=2)
PY
"$VEV" make "$WORK/many/movie.json" -o "$WORK/many512.vev" >/dev/null || { echo "longrun.sh: vev make failed" >&2; exit 2; }

# One X server for each saver, so that neither's frame rate depends on the other's.
start_x() {  # start_x NAME: a private Xvfb; prints its display number
  exec 9>"$WORK/$1.displayfd"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >"$WORK/$1.xvfb.log" 2>&1 &
  PIDS+=("$!")
  for _ in $(seq 100); do [ -s "$WORK/$1.displayfd" ] && break; sleep 0.05; done
  exec 9>&-
  [ -s "$WORK/$1.displayfd" ] || { echo "longrun.sh: Xvfb did not start" >&2; exit 2; }
}

NAMES=(sparkle many512)
MOVIES=("$SAMPLES/sparkle.vev" "$WORK/many512.vev")
SAVERS=()
for i in 0 1; do
  start_x "${NAMES[$i]}"
  DISPLAY=:$(head -1 "$WORK/${NAMES[$i]}.displayfd") "$SAVER" --fullscreen "${MOVIES[$i]}" \
    >"$WORK/${NAMES[$i]}.out" 2>&1 &
  SAVERS+=("$!")
  PIDS+=("$!")
done

sample() {  # sample PID: "rss_kb fds threads", empty when the process is gone
  local rss threads fds
  rss=$(awk '/^VmRSS:/{print $2}' "/proc/$1/status" 2>/dev/null) || return
  threads=$(awk '/^Threads:/{print $2}' "/proc/$1/status" 2>/dev/null) || return
  fds=$(find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  [ -n "$rss" ] && echo "$rss $fds $threads"
}

echo "longrun.sh: $MINUTES minute(s), a sample every ${INTERVAL}s; tables in $WORK/*.samples"
for i in 0 1; do echo "# minute rss_kb fds threads" >"$WORK/${NAMES[$i]}.samples"; done
FAILS=0
for ((minute = 0; minute <= MINUTES; ++minute)); do
  [ "$minute" -gt 0 ] && sleep "$INTERVAL"
  for i in 0 1; do
    s=$(sample "${SAVERS[$i]}")
    if [ -z "$s" ]; then
      echo "FAIL: ${NAMES[$i]}: the saver ended after $minute minute(s): $(tail -c 300 "$WORK/${NAMES[$i]}.out")" >&2
      FAILS=$((FAILS + 1))
      break 2
    fi
    echo "$minute $s" >>"$WORK/${NAMES[$i]}.samples"
  done
done
[ -n "${LONGRUN_KEEP:-}" ] && mkdir -p "$LONGRUN_KEEP" && cp "$WORK"/*.samples "$LONGRUN_KEEP"/

# Per saver and quantity: after the warm-up (minute 1), at the end, the largest. The fds and
# threads must not rise at all; the memory by at most the tolerance.
printf '%-8s %-8s %10s %10s %10s\n' saver quantity start end max
for i in 0 1; do
  f=$WORK/${NAMES[$i]}.samples
  [ "$(grep -vc '^#' "$f")" -ge 2 ] || continue
  for col in 2 3 4; do
    read -r start end max < <(awk -v c="$col" '!/^#/ { n++; v = $c; if (n == 1 || $1 == 1) s = v;
      if (v > m) m = v; e = v } END { print s, e, m }' "$f")
    quantity=$(echo "minute rss_kb fds threads" | cut -d" " -f"$col")
    printf '%-8s %-8s %10s %10s %10s\n' "${NAMES[$i]}" "$quantity" "$start" "$end" "$max"
    allowed=0
    [ "$col" = 2 ] && allowed=$RSS_TOLERANCE_KB
    if [ $((end - start)) -gt "$allowed" ]; then
      echo "FAIL: ${NAMES[$i]}: $quantity grew from $start to $end" >&2
      FAILS=$((FAILS + 1))
    fi
  done
done
for i in 0 1; do
  if grep -qiE 'error|sanitizer|leak' "$WORK/${NAMES[$i]}.out"; then
    echo "FAIL: ${NAMES[$i]}: the saver reported: $(head -c 300 "$WORK/${NAMES[$i]}.out")" >&2
    FAILS=$((FAILS + 1))
  fi
done
[ "$FAILS" -eq 0 ] && echo "longrun.sh: flat over $MINUTES minute(s)" || echo "longrun.sh: $FAILS failure(s)" >&2
[ "$FAILS" -eq 0 ]
