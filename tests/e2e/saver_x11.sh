# Sourced by the end-to-end suites that play vevsaver on a private X server (sdl.sh, idle.sh,
# watch.sh) and by tools/idle-ab.sh. Expects NAME (the suite's name for messages) and BUILD;
# sets SAVER, VEV, SAMPLES, WORK (removed at exit with every process in PIDS), the run's private
# folders, fail/pass and FAILS, and defines start_x, stop_x, shot, differing and
# fifty_movers_movie.
#
# saver_x11_prelude "APT HINT" TOOL...: skips the suite (exit 0) when a tool or vevsaver is
# missing; stops it when vev or the samples are.
saver_x11_prelude() {
  local hint=$1 tool
  shift
  SAVER=$PWD/$BUILD/apps/vevsaver/vevsaver
  VEV=$PWD/$BUILD/apps/vev/vev
  SAMPLES=$PWD/$BUILD/samples
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$NAME: SKIP: $tool is missing (apt-get install $hint)"
      exit 0
    fi
  done
  if [ ! -x "$SAVER" ]; then
    echo "$NAME: SKIP: no vevsaver in $BUILD (configure with -DVEV_SDL=ON and build it)"
    exit 0
  fi
  [ -x "$VEV" ] || { echo "$NAME: no vev in $BUILD (build it first)" >&2; exit 1; }
  [ -f "$SAMPLES/demo.vev" ] || { echo "$NAME: no sample movies in $SAMPLES (build target samples)" >&2; exit 1; }

  WORK=$(mktemp -d)
  PIDS=()
  trap saver_x11_cleanup EXIT
  export TMPDIR=$WORK/tmp   # the runs' private folders live here
  export XDG_CONFIG_HOME=$WORK/config
  export SDL_AUDIODRIVER=dummy
  export VEVSAVER_BOXES=stderr
  mkdir -p "$TMPDIR"
  FAILS=0
}
saver_x11_cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
# fifty_movers_movie OUT: the demo movie with 50 movers that all enter at once and no tracks
# (sound has threads of its own), made into OUT.
fifty_movers_movie() {
  "$VEV" unpack "$SAMPLES/demo.vev" "$WORK/demo" >/dev/null || { echo "$NAME: vev unpack failed" >&2; exit 1; }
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
  "$VEV" make "$WORK/demo/movie.json" -o "$1" >/dev/null || { echo "$NAME: vev make failed" >&2; exit 1; }
}
# live_observer: builds the preloaded observer (live_shim.c) that notes every picture shown with
# the kernel's monotonic clock, as SHIM, with its reader FRAMES_PY; and the helpers the live
# suites time their runs with.
live_observer() {
  SHIM=$WORK/live_shim.so
  cc -O2 -shared -fPIC -o "$SHIM" "$REPO/tests/e2e/live_shim.c" -ldl || { echo "$NAME: cannot build the observer" >&2; exit 1; }
  FRAMES_PY=$REPO/tests/e2e/live_frames.py
}
now_ns() { python3 -c 'import time; print(time.monotonic_ns())'; }
leftovers() { ls -A "$TMPDIR" 2>/dev/null; }
# gone_within PID SECONDS: waits for the process; RC its status (124: still running, killed),
# ENDED_MS how long it took.
gone_within() {
  local start end
  start=$(now_ns)
  end=$((SECONDS + $2 + 1))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.01; done
  ENDED_MS=$((($(now_ns) - start) / 1000000))
  if kill -0 "$1" 2>/dev/null; then RC=124; kill -9 "$1" 2>/dev/null; wait "$1" 2>/dev/null; return; fi
  wait "$1"
  RC=$?
}
# figure KEY: a value of the last live_frames.py line.
figure() { tr ' ' '\n' <<<"$FIGURES" | sed -n "s/^$1=//p"; }
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# start_x SIZE DEPTH: a private X server; sets DISPLAY and XPID.
start_x() {
  exec 9>"$WORK/displayfd"
  Xvfb -displayfd 9 -screen 0 "$1x$2" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XPID=$!
  PIDS+=("$XPID")
  for _ in $(seq 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.05; done
  exec 9>&-
  [ -s "$WORK/displayfd" ] || { echo "$NAME: Xvfb did not start: $(head -c 300 "$WORK/xvfb.log")" >&2; exit 1; }
  export DISPLAY=:$(head -1 "$WORK/displayfd")
  : >"$WORK/displayfd"
}
stop_x() { kill "$XPID" 2>/dev/null; wait "$XPID" 2>/dev/null; }

# shot FILE [WINDOW]: the screen, or one window, as PNG.
shot() {
  if [ -n "${2:-}" ]; then xwd -id "$2" -silent | convert xwd:- "png:$1" 2>/dev/null
  else xwd -root -silent | convert xwd:- "png:$1" 2>/dev/null; fi
}
# differing A B: number of differing pixels (a large number when either image is missing).
differing() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }
