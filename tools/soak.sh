#!/bin/bash
# Soak: plays the busiest sample (sparkle: the most movers) and a movie of 512 movers (the demo's
# cast, made with vev make) for 200,000 frames each on the headless back end, with no picture
# output, and samples the resident memory (VmRSS) every few seconds. Fails when memory after
# the first 1,000 frames grows by more than the tolerance. Too long for CI: run it by hand.
#
# usage: tools/soak.sh [BUILD_DIR] [FRAMES]   (default: build/default, 200000)
# environment: SOAK_TOLERANCE_KB (default 1024), SOAK_INTERVAL seconds between samples (default 2)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/default}
FRAMES=${2:-200000}
TOLERANCE_KB=${SOAK_TOLERANCE_KB:-1024}
INTERVAL=${SOAK_INTERVAL:-2}
VEV=$PWD/$BUILD/apps/vev/vev
SAMPLES=$PWD/$BUILD/samples
[ -x "$VEV" ] || { echo "soak.sh: no vev in $BUILD (build it first)" >&2; exit 1; }
[ -f "$SAMPLES/sparkle.vev" ] || { echo "soak.sh: no sample movies in $SAMPLES" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TMPDIR=$WORK/tmp
mkdir -p "$TMPDIR"

# The 512-mover movie: the demo's manifest with its mover count raised.
"$VEV" unpack "$SAMPLES/demo.vev" "$WORK/many" >/dev/null || { echo "soak.sh: cannot unpack the demo" >&2; exit 1; }
python3 - "$WORK/many/movie.json" <<'PY' || exit 1
import json, sys
path = sys.argv[1]
movie = json.load(open(path))
movie["settings"]["MoverCount"] = 512
json.dump(movie, open(path, "w"), indent=2)
PY
"$VEV" make "$WORK/many/movie.json" -o "$WORK/many512.vev" >/dev/null || { echo "soak.sh: vev make failed" >&2; exit 1; }

rss_kb() { awk '/^VmRSS:/{print $2}' "/proc/$1/status" 2>/dev/null; }

FAILS=0
soak() {
  local movie=$1 name
  name=$(basename "$movie" .vev)
  # How long the first 1,000 frames take: samples from then on must not grow.
  local t0 warm
  t0=$(date +%s%N)
  "$VEV" render "$movie" --frames 1000 --quiet >/dev/null 2>&1
  warm=$((($(date +%s%N) - t0) / 1000000))
  t0=$(date +%s%N)
  "$VEV" render "$movie" --frames "$FRAMES" --quiet >/dev/null 2>"$WORK/$name.err" &
  local pid=$! samples=() first="" last="" max=0 now elapsed
  while kill -0 "$pid" 2>/dev/null; do
    now=$(rss_kb "$pid")
    elapsed=$((($(date +%s%N) - t0) / 1000000))
    if [ -n "$now" ] && [ "$elapsed" -ge "$warm" ]; then
      samples+=("$now")
      [ -z "$first" ] && first=$now
      last=$now
      [ "$now" -gt "$max" ] && max=$now
    fi
    sleep "$INTERVAL"
  done
  wait "$pid"
  local rc=$? seconds=$((($(date +%s%N) - t0) / 1000000000))
  if [ "$rc" != 0 ]; then
    echo "FAIL: $name: exit $rc: $(head -c 300 "$WORK/$name.err")" >&2
    FAILS=$((FAILS + 1))
    return
  fi
  if [ -z "$first" ]; then
    echo "FAIL: $name: ended before a sample could be taken (raise FRAMES)" >&2
    FAILS=$((FAILS + 1))
    return
  fi
  local growth=$((max - first))
  # The shape tells a cache that fills from a leak: the samples at each quarter of the run.
  local n=${#samples[@]} quarters=""
  for q in 0 1 2 3 4; do quarters+=" ${samples[$(((n - 1) * q / 4))]}"; done
  echo "$name: $FRAMES frames in ${seconds} s; VmRSS after 1,000 frames $first kB, last $last kB, highest $max kB;" \
    "at each quarter:$quarters kB ($n samples)"
  if [ "$growth" -gt "$TOLERANCE_KB" ]; then
    echo "FAIL: $name: memory grew by $growth kB (tolerance $TOLERANCE_KB kB)" >&2
    FAILS=$((FAILS + 1))
  else
    echo "ok: $name: growth $growth kB (tolerance $TOLERANCE_KB kB)"
  fi
}

soak "$SAMPLES/sparkle.vev"
soak "$WORK/many512.vev"
if [ -n "$(ls -A "$TMPDIR")" ]; then
  echo "FAIL: files left in TMPDIR: $(ls -A "$TMPDIR")" >&2
  FAILS=$((FAILS + 1))
fi
[ "$FAILS" = 0 ] && echo "soak.sh: no growth" || { echo "soak.sh: $FAILS failure(s)" >&2; exit 1; }
