#!/bin/bash
# End to end: signals and faults. `vev render` killed by SIGTERM, SIGINT or SIGHUP at any moment
# (the load, the play) leaves nothing in TMPDIR nor beside the movie, and a run killed outright
# has its folder swept by the next; a read-only working folder, a full disc, and a FIFO, a
# folder, /dev/zero or an unreadable file given as the movie, the profile or the desktop picture
# each give a clear message, a non-zero status, no change on disc, and an end within a bound.
# vevsaver under Xvfb: a movie it cannot play in a window nobody can click (--root, --window-id,
# /p) is a line on standard error and a non-zero status, never a box; a bad window id or no
# display is a clear message; SIGTERM ends it within a second in every state.
#
# usage: tests/e2e/faults.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
VEV=$PWD/$BUILD/apps/vev/vev
SAVER=$PWD/$BUILD/apps/vevsaver/vevsaver
SAMPLES=$PWD/$BUILD/samples
[ -x "$VEV" ] || { echo "faults.sh: no vev in $BUILD (build it first)" >&2; exit 1; }
[ -f "$SAMPLES/demo.vev" ] || { echo "faults.sh: no sample movies in $SAMPLES (build target samples)" >&2; exit 1; }

WORK=$(mktemp -d)
MOUNTS=()
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null; done
  chmod -R u+rwX "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export TMPDIR=$WORK/tmp
export XDG_CONFIG_HOME=$WORK/config
export SDL_AUDIODRIVER=dummy
mkdir -p "$TMPDIR" "$WORK/movies"
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }
skip() { echo "skip: $*"; }

# state: a listing of the work folder (names, sizes, modes), to tell whether a run changed it.
state() { find "$WORK" -path "$WORK/log" -prune -o -printf '%P %s %m\n' 2>/dev/null | sort; }
mkdir -p "$WORK/log"
# A manifest to make movies from, outside what the cases watch.
"$VEV" unpack "$SAMPLES/demo.vev" "$WORK/log/demo" >/dev/null || { echo "faults.sh: cannot unpack the demo" >&2; exit 1; }

# run_case NAME WANT_PATTERN CMD...: runs CMD (bounded by 20 s) and checks a non-zero status,
# a message matching WANT_PATTERN on standard error, and no change on disc.
run_case() {
  local name=$1 want=$2
  shift 2
  local before after rc
  before=$(state)
  timeout -k 2 20 "$@" >"$WORK/log/out" 2>"$WORK/log/err"
  rc=$?
  after=$(state)
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    fail "$name: did not finish within 20 s"
  elif [ "$rc" = 0 ]; then
    fail "$name: exit 0: $(head -c 300 "$WORK/log/err")"
  elif ! grep -Eq "$want" "$WORK/log/err"; then
    fail "$name: exit $rc without the message /$want/: $(head -c 300 "$WORK/log/err")"
  elif [ "$before" != "$after" ]; then
    fail "$name: the disc changed: $(diff <(echo "$before") <(echo "$after") | head -5 | tr '\n' ' ')"
  else
    pass "$name: exit $rc, $(head -1 "$WORK/log/err" | cut -c1-90)"
  fi
}

# gone PID MS: waits up to MS milliseconds for the process to end; 0 when it has.
gone() {
  local end=$(($(date +%s%N) / 1000000 + $2))
  while kill -0 "$1" 2>/dev/null; do
    # A process that has ended but is not yet reaped by this shell counts as gone.
    [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" = Z ] && return 0
    [ $(($(date +%s%N) / 1000000)) -ge "$end" ] && return 1
    sleep 0.02
  done
  return 0
}

cp "$SAMPLES/demo.vev" "$SAMPLES/packed.vev" "$WORK/movies/"
cp -r "$SAMPLES/packed" "$WORK/movies/" 2>/dev/null

# ---------------------------------------------------------------- signals during vev render
# A run is killed at a random moment of its first 0.4 s: the load, the first frames or later.
for sig in TERM INT HUP; do
  left=0
  for try in $(seq 20); do
    movie=demo
    [ $((try % 4)) = 0 ] && movie=packed
    before=$(ls -A "$WORK/movies" | sort)
    (cd "$WORK/movies" && exec "$VEV" render "$movie.vev" --frames 100000 --gif "$WORK/movies/out.gif" \
        --sound-log "$WORK/movies/sounds.log" >/dev/null 2>&1) &
    pid=$!
    disown "$pid"   # the shell would report each death by a signal
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    kill -"$sig" "$pid" 2>/dev/null
    gone "$pid" 5000 || fail "SIG$sig try $try: still running after 5 s"
    after=$(ls -A "$WORK/movies" | sort)
    if [ -n "$(ls -A "$TMPDIR")" ] || [ "$before" != "$after" ]; then
      left=$((left + 1))
      echo "  SIG$sig try $try ($movie): left $(ls -A "$TMPDIR") $(diff <(echo "$before") <(echo "$after") | grep '^>' | tr '\n' ' ')" >&2
      rm -rf "${TMPDIR:?}"/* "$WORK/movies/out.gif" "$WORK/movies/sounds.log" "$WORK/movies/"*.vev-part
    fi
  done
  [ "$left" = 0 ] && pass "SIG$sig at 20 random moments: nothing left behind" || fail "SIG$sig: files left in $left of 20 tries"
done

# A run killed outright leaves its folder; the next run removes it (and only such folders).
(cd "$WORK/movies" && exec "$VEV" render demo.vev --frames 100000 >/dev/null 2>&1) &
pid=$!
for _ in $(seq 50); do [ -n "$(ls -A "$TMPDIR")" ] && break; sleep 0.05; done
sleep 0.2
kill -KILL "$pid"
{ wait "$pid"; } 2>/dev/null
stale=$(ls -A "$TMPDIR")
mkdir "$TMPDIR/vev-keepme"   # no pid file: not known to be a run's
"$VEV" render "$SAMPLES/drift.vev" --frames 1 >/dev/null 2>&1
if [ -n "$stale" ] && [ ! -e "$TMPDIR/$stale" ] && [ -d "$TMPDIR/vev-keepme" ]; then
  pass "SIGKILL: the next run removes the dead run's folder $stale, and only that"
else
  fail "SIGKILL: stale '$stale', now: $(ls -A "$TMPDIR" | tr '\n' ' ')"
fi
rm -rf "${TMPDIR:?}"/*

# ---------------------------------------------------------------- a read-only working folder
mkdir -p "$WORK/ro"
cp "$SAMPLES/demo.vev" "$WORK/ro/"
ro_ready=0
if [ "$(id -u)" = 0 ]; then
  if mount --bind "$WORK/ro" "$WORK/ro" 2>/dev/null && mount -o remount,bind,ro "$WORK/ro" 2>/dev/null; then
    MOUNTS+=("$WORK/ro")
    ro_ready=1
  fi
else
  chmod 555 "$WORK/ro" && ro_ready=1
fi
if [ "$ro_ready" = 1 ]; then
  (cd "$WORK/ro" && run_case "read-only folder: --out" "cannot make the folder" "$VEV" render demo.vev --frames 2 --out frames)
  (cd "$WORK/ro" && run_case "read-only folder: --gif" "cannot write" "$VEV" render demo.vev --frames 2 --gif out.gif)
  (cd "$WORK/ro" && run_case "read-only folder: --sound-log" "cannot write the sound log" "$VEV" render demo.vev --frames 2 --sound-log s.log)
  (cd "$WORK/ro" && run_case "read-only folder: make" "cannot write|vev:" "$VEV" make "$WORK/log/demo/movie.json" -o out.vev)
  (cd "$WORK/ro" && timeout 20 "$VEV" render demo.vev --frames 3 >/dev/null 2>&1) && pass "read-only folder: a plain run plays" \
    || fail "read-only folder: a plain run fails"
else
  skip "read-only folder: cannot make one here"
fi

# ---------------------------------------------------------------- a full disc
if [ "$(id -u)" = 0 ] && mkdir -p "$WORK/full" && mount -t tmpfs -o size=64k tmpfs "$WORK/full" 2>/dev/null; then
  MOUNTS+=("$WORK/full")
  fill() { dd if=/dev/zero of="$WORK/full/filler" bs=1k count=100 2>/dev/null; }
  run_case "full disc: --gif" "cannot write .*out.gif" "$VEV" render "$SAMPLES/demo.vev" --frames 40 --gif "$WORK/full/out.gif"
  [ ! -e "$WORK/full/out.gif" ] && pass "full disc: no GIF left" || fail "full disc: a GIF was left"
  fill
  run_case "full disc: --sound-log" "cannot write the sound log" "$VEV" render "$SAMPLES/demo.vev" --frames 30 --sound-log "$WORK/full/s.log"
  run_case "full disc: vev make" "cannot write .*out.vev" "$VEV" make "$WORK/log/demo/movie.json" -o "$WORK/full/out.vev"
  rm -f "$WORK/full/filler"
  # Frames: the run stops at the first picture that does not fit, with one message.
  timeout 20 "$VEV" render "$SAMPLES/demo.vev" --frames 100 --out "$WORK/full/frames" >/dev/null 2>"$WORK/log/err"
  rc=$?
  n=$(grep -c 'cannot write' "$WORK/log/err")
  if [ "$rc" = 1 ] && [ "$n" = 1 ] && [ -z "$(find "$WORK/full" -name '*.vev-part')" ]; then
    pass "full disc: --out stops at the first failure, one message, exit 1, no partial picture"
  else
    fail "full disc: --out exit $rc, $n messages: $(head -3 "$WORK/log/err")"
  fi
  rm -rf "$WORK/full/frames"
else
  skip "full disc: needs root to mount a 64 KiB tmpfs"
fi

# Standard output on a full disc (any user: /dev/full).
if [ -w /dev/full ]; then
  run_case "vev info onto a full disc" "cannot write standard output" sh -c '"$1" info "$2" >/dev/full' sh "$VEV" "$SAMPLES/demo.vev"
fi

# ---------------------------------------------------------------- things that are not files
mkfifo "$WORK/fifo.vev" "$WORK/fifo.ini" "$WORK/fifo.bmp"
mkdir -p "$WORK/folder.vev" "$WORK/folder.ini" "$WORK/folder.bmp"
printf '[EnableSound]\nSoundsOn=N\n' >"$WORK/locked.ini"
cp "$SAMPLES/demo.vev" "$WORK/locked.vev"
python3 -c "import sys; sys.stdout.buffer.write(b'BM' + bytes(52))" >"$WORK/locked.bmp"
chmod 000 "$WORK/locked.vev" "$WORK/locked.ini" "$WORK/locked.bmp"
# The unreadable files are unreadable only to someone other than root.
AS_USER=()
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chmod 755 "$WORK"
    chmod 1777 "$TMPDIR"
  fi
fi
for what in fifo folder zero locked; do
  case $what in
    fifo) m=$WORK/fifo.vev ini=$WORK/fifo.ini bmp=$WORK/fifo.bmp ;;
    folder) m=$WORK/folder.vev ini=$WORK/folder.ini bmp=$WORK/folder.bmp ;;
    zero) m=/dev/zero ini=/dev/zero bmp=/dev/zero ;;
    locked) m=$WORK/locked.vev ini=$WORK/locked.ini bmp=$WORK/locked.bmp ;;
  esac
  runner=()
  if [ "$what" = locked ]; then
    if [ "$(id -u)" = 0 ] && [ ${#AS_USER[@]} = 0 ]; then skip "unreadable files: root reads them, and setpriv is missing"; continue; fi
    [ "$(id -u)" = 0 ] && runner=("${AS_USER[@]}")
  fi
  run_case "$what as the movie" "vev render|\[Error\]" "${runner[@]}" "$VEV" render "$m" --frames 2
  run_case "$what as the profile" "vev render|\[Error\]" "${runner[@]}" "$VEV" render "$SAMPLES/demo.vev" --frames 2 --profile "$ini"
  run_case "$what as the desktop" "vev render|\[Error\]" "${runner[@]}" "$VEV" render "$SAMPLES/drift.vev" --frames 2 --desktop "$bmp"
done
printf '' >"$WORK/empty.vev"
run_case "an empty movie" "\[Error\]" "$VEV" render "$WORK/empty.vev" --frames 2
chmod 700 "$WORK"

# ---------------------------------------------------------------- vevsaver under Xvfb
if ! command -v Xvfb >/dev/null || [ ! -x "$SAVER" ]; then
  skip "vevsaver: Xvfb or vevsaver missing"
else
  exec 9>"$WORK/displayfd"
  Xvfb -displayfd 9 -screen 0 640x480x24 -nolisten tcp >"$WORK/log/xvfb.log" 2>&1 &
  XPID=$!
  PIDS+=("$XPID")
  for _ in $(seq 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.05; done
  exec 9>&-
  export DISPLAY=:$(head -1 "$WORK/displayfd")
  unset VEVSAVER_BOXES
  head -c 3000 "$SAMPLES/packed.vev" >"$WORK/damaged.vev"

  # saver_case NAME PATTERN ARGS...: vevsaver must end by itself within 5 s, non-zero, with the message.
  saver_case() {
    local name=$1 want=$2
    shift 2
    timeout -k 1 5 "$SAVER" "$@" >"$WORK/log/out" 2>"$WORK/log/err"
    local rc=$?
    if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then fail "vevsaver $name: still running after 5 s (a box?)"
    elif [ "$rc" = 0 ]; then fail "vevsaver $name: exit 0"
    elif ! grep -Eq "$want" "$WORK/log/err"; then fail "vevsaver $name: exit $rc, no /$want/: $(head -c 300 "$WORK/log/err")"
    else pass "vevsaver $name: exit $rc, $(grep -E "$want" "$WORK/log/err" | head -1 | cut -c1-80)"; fi
  }
  for mode in --root "--window-id $(xwininfo -root 2>/dev/null | awk '/Window id/{print $4}')"; do
    [ "$mode" = "--window-id " ] && continue
    # shellcheck disable=SC2086
    saver_case "$mode empty movie" '^\[Error\] ' $mode "$WORK/empty.vev"
    # shellcheck disable=SC2086
    saver_case "$mode damaged packed movie" '^\[Error\] ' $mode "$WORK/damaged.vev"
    # shellcheck disable=SC2086
    saver_case "$mode folder" 'not a movie file' $mode "$WORK/folder.vev"
    # shellcheck disable=SC2086
    saver_case "$mode /dev/zero" 'not a movie file' $mode /dev/zero
    # shellcheck disable=SC2086
    saver_case "$mode FIFO" 'not a movie file' $mode "$WORK/fifo.vev"
  done
  bad=0
  for _ in $(seq 10); do
    timeout -k 1 5 "$SAVER" /p 0x3fffff1 "$SAMPLES/demo.vev" >/dev/null 2>"$WORK/log/err"
    rc=$?
    { [ "$rc" = 1 ] && grep -q 'no window 0x3fffff1' "$WORK/log/err"; } || bad=$((bad + 1))
  done
  [ "$bad" = 0 ] && pass "vevsaver /p with a bogus window id: a clear message and exit 1, 10 of 10" \
    || fail "vevsaver /p bogus id: $bad of 10 runs wrong: $(head -c 300 "$WORK/log/err")"
  saver_case "--window-id bogus" 'no window 0x3fffff1' --window-id 0x3fffff1 "$SAMPLES/demo.vev"
  (unset DISPLAY; saver_case "--root without a display" 'display' --root "$SAMPLES/demo.vev")
  (unset DISPLAY; saver_case "--fullscreen without a display" 'display' --fullscreen "$SAMPLES/demo.vev")

  # stop_case NAME DELAY ARGS...: SIGTERM after DELAY seconds ends vevsaver within 1 s, leaving no files.
  stop_case() {
    local name=$1 delay=$2
    shift 2
    "$SAVER" "$@" >/dev/null 2>&1 &
    local pid=$! t0 ms
    sleep "$delay"
    t0=$(date +%s%N)
    kill -TERM "$pid" 2>/dev/null
    local ended=1
    # gone counts a zombie the shell has not reaped yet as ended; kill -0 would still reach it.
    gone "$pid" 3000 >/dev/null || ended=0
    ms=$((($(date +%s%N) - t0) / 1000000))
    if [ "$ended" = 0 ]; then
      kill -KILL "$pid"
      fail "vevsaver $name: SIGTERM did not end it"
    elif [ "$ms" -gt 1000 ]; then
      fail "vevsaver $name: SIGTERM took $ms ms"
    elif [ -n "$(ls -A "$TMPDIR")" ]; then
      fail "vevsaver $name: left $(ls -A "$TMPDIR")"
    else
      pass "vevsaver $name: SIGTERM ended it in $ms ms, nothing left"
    fi
    { wait "$pid"; } 2>/dev/null
    rm -rf "${TMPDIR:?}"/*
  }
  cp "$SAMPLES/demo.vev" "$WORK/demo.movie"   # played through a link in a private folder
  for delay in 0.01 0.05 0.1 0.2 0.4; do
    stop_case "--root, after $delay s" "$delay" --root "$WORK/demo.movie"
  done
  stop_case "--root, playing" 1.5 --root "$SAMPLES/demo.vev"
  stop_case "--window, an error box open" 1.5 --window "$WORK/empty.vev"
  stop_case "--fullscreen, playing" 1.5 --fullscreen "$WORK/demo.movie"
fi

if [ "$FAILS" != 0 ]; then echo "faults.sh: $FAILS failure(s)" >&2; exit 1; fi
echo "faults.sh: all passed"
