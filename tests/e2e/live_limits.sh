#!/bin/bash
# Little room: a packed movie whose unpacked copy does not fit in the temporary folder (a small
# tmpfs, as root), and `vev render` and vevsaver under small address-space limits. Each run
# either plays whole or ends with a clear message and a non-zero status, never by a signal, and
# leaves no private folder and no unfinished output behind.
#
# usage: tests/e2e/live_limits.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
NAME=live_limits.sh
VEV=$PWD/$BUILD/apps/vev/vev
SAVER=$PWD/$BUILD/apps/vevsaver/vevsaver
SAMPLES=$PWD/$BUILD/samples
[ -x "$VEV" ] || { echo "$NAME: no vev in $BUILD (build it first)" >&2; exit 1; }
[ -f "$SAMPLES/packed.vev" ] || { echo "$NAME: no sample movies in $SAMPLES (build target samples)" >&2; exit 1; }
WORK=$(mktemp -d)
MOUNTS=()
PIDS=()
cleanup() {
  local p m
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
export TMPDIR=$WORK/tmp XDG_CONFIG_HOME=$WORK/config SDL_AUDIODRIVER=dummy VEVSAVER_BOXES=stderr
mkdir -p "$TMPDIR" "$WORK/out"
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }
skip() { echo "$NAME: SKIP: $*"; }
leftovers() { (ls -A "$TMPDIR"; find "$WORK/out" -name '*.vev-part') 2>/dev/null; }

# ---------------------------------------------------------------- no room to unpack
NOTICE='^\[Information\] There is not enough free disc space'
if [ "$(id -u)" = 0 ] && mkdir -p "$WORK/small" && mount -t tmpfs -o size=64k tmpfs "$WORK/small" 2>/dev/null; then
  MOUNTS+=("$WORK/small")
  TMPDIR=$WORK/small timeout 20 "$VEV" render "$SAMPLES/packed.vev" --frames 5 --out "$WORK/out/packed" \
    --gif "$WORK/out/packed.gif" >/dev/null 2>"$WORK/packed.err"
  rc=$?
  frames=$(ls "$WORK/out/packed" 2>/dev/null | wc -l)
  if [ "$rc" != 0 ] && [ "$rc" -lt 128 ] && grep -q "$NOTICE" "$WORK/packed.err" && [ "$frames" = 0 ] &&
    [ ! -e "$WORK/out/packed.gif" ] && [ -z "$(ls -A "$WORK/small")" ]; then
    pass "no room to unpack: vev render shows the notice, writes nothing and ends with status $rc"
  else
    fail "no room to unpack: vev render status $rc, $frames frame(s), GIF $([ -e "$WORK/out/packed.gif" ] && echo left || echo none), small folder: $(ls -A "$WORK/small"), $(head -c 300 "$WORK/packed.err")"
  fi
  rm -rf "$WORK/out/packed" "$WORK/out/packed.gif"
  # The saver itself shows the box and ends as it always has (with 0), leaving nothing.
  if [ -x "$SAVER" ] && command -v Xvfb >/dev/null; then
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.num" 2>/dev/null &
    PIDS+=("$!")
    for _ in $(seq 100); do [ -s "$WORK/xvfb.num" ] && break; sleep 0.05; done
    DISPLAY=:$(head -1 "$WORK/xvfb.num") TMPDIR=$WORK/small timeout 20 "$SAVER" --fullscreen "$SAMPLES/packed.vev" \
      >/dev/null 2>"$WORK/packed-saver.err"
    rc=$?
    if [ "$rc" = 0 ] && grep -q "$NOTICE" "$WORK/packed-saver.err" && [ -z "$(ls -A "$WORK/small")" ]; then
      pass "no room to unpack: vevsaver shows the notice and ends with 0, as before"
    else
      fail "no room to unpack: vevsaver status $rc, $(head -c 300 "$WORK/packed-saver.err"), left: $(ls -A "$WORK/small")"
    fi
  fi
else
  skip "no room to unpack: needs root to mount a 64 KiB tmpfs"
fi

# judge WHAT RC ERRFILE COMPLETE: a run under a limit played whole (status 0 and COMPLETE
# says yes) or ended with a message and a status of its own; nothing is left either way.
judge() {
  local what=$1 rc=$2 err=$3 complete=$4 line
  line=$(grep -v '^$' "$err" | head -1)
  if [ "$rc" -ge 128 ]; then
    fail "$what: ended by signal $((rc - 128)): $(head -c 300 "$err")"
  elif [ "$rc" = 0 ] && [ "$complete" != yes ]; then
    fail "$what: status 0 without its outputs: $(head -c 300 "$err")"
  elif [ "$rc" != 0 ] && [ -z "$line" ]; then
    fail "$what: status $rc without a message"
  elif [ -n "$(leftovers)" ]; then
    fail "$what: status $rc, left $(leftovers | tr '\n' ' ')"
  elif [ "$rc" = 0 ]; then
    pass "$what: played whole"
  else
    pass "$what: status $rc, '$line', nothing left"
  fi
  rm -rf "${TMPDIR:?}"/* "$WORK/out"/*
}

# ---------------------------------------------------------------- vev render, little memory
for kib in 8000 12000 16000 24000 32000 64000; do
  (ulimit -v "$kib" && exec timeout 60 "$VEV" render "$SAMPLES/demo.vev" --frames 20 --out "$WORK/out/f" \
    --gif "$WORK/out/g.gif" -q) >/dev/null 2>"$WORK/render.err"
  rc=$?
  complete=no
  [ "$(ls "$WORK/out/f" 2>/dev/null | wc -l)" = 20 ] && [ -s "$WORK/out/g.gif" ] && complete=yes
  judge "vev render in $kib KiB" "$rc" "$WORK/render.err" "$complete"
done

# ---------------------------------------------------------------- vevsaver, little memory
if [ ! -x "$SAVER" ] || ! command -v Xvfb >/dev/null; then
  skip "vevsaver under little memory: needs vevsaver and Xvfb"
else
  [ -n "${DISPLAY:-}" ] && [ -s "$WORK/xvfb.num" ] || {
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.num" 2>/dev/null &
    PIDS+=("$!")
    for _ in $(seq 100); do [ -s "$WORK/xvfb.num" ] && break; sleep 0.05; done
  }
  export DISPLAY=:$(head -1 "$WORK/xvfb.num")
  # Closely spaced where the display starts: Xlib aborts when memory runs out inside it.
  for kib in 40000 42000 44000 45000 46000 47000 48000 50000 55000 60000 90000 200000 400000; do
    prlimit --as=$((kib * 1024)) -- "$SAVER" --fullscreen "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/saver.err" &
    spid=$!
    for _ in $(seq 30); do kill -0 "$spid" 2>/dev/null || break; sleep 0.1; done
    running=no
    kill -0 "$spid" 2>/dev/null && running=yes && kill "$spid"
    for _ in $(seq 30); do kill -0 "$spid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$spid" 2>/dev/null
    wait "$spid"
    rc=$?
    # Played whole: it ran until the SIGTERM, and said nothing of a start that failed.
    complete=no
    [ "$running" = yes ] && [ "$rc" = 0 ] && complete=yes
    judge "vevsaver in $kib KiB" "$rc" "$WORK/saver.err" "$complete"
  done
fi

echo "$NAME: $FAILS failure(s)"
[ "$FAILS" = 0 ]
