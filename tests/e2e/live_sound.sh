#!/bin/bash
# vevsaver's sound when there is none or when it goes away, on a private Xvfb, with the demo
# movie (MIDI music and wave effects): no audio driver at all, no sound server to reach, and a
# sound server of the test's own (pulseaudio with a null sink, on its own socket) killed
# mid-run. Each time the movie keeps playing at the display's rate and a SIGTERM ends it at
# once, with nothing left behind. Frame times come from the preloaded observer (live_shim.c).
#
# usage: tests/e2e/live_sound.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
NAME=live_sound.sh
REPO=$PWD
. tests/e2e/saver_x11.sh
saver_x11_prelude "xvfb python3 build-essential" Xvfb python3 cc
mkdir -p "$WORK/cwd"
cd "$WORK/cwd"
live_observer
unset SDL_AUDIODRIVER
# Nothing of the machine's own sound may answer: no user server, no ALSA device by default.
export XDG_RUNTIME_DIR=$WORK/run HOME=$WORK/home PULSE_SERVER=unix:$WORK/run/none ALSA_CONFIG_PATH=/dev/null
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"


# play WHAT SECONDS EVENT-COMMAND: plays the demo movie full screen; after 2 s runs the command
# (the event), then checks the frames after it and that SIGTERM ends the run.
play() {
  local what=$1 event
  rm -f "$WORK/sound.frames"
  LIVE_FRAME_LOG=$WORK/sound.frames LD_PRELOAD=$SHIM "$SAVER" --fullscreen "$SAMPLES/demo.vev" >/dev/null \
    2>"$WORK/sound.err" &
  SPID=$!
  PIDS+=("$SPID")
  sleep 2.5
  event=$(now_ns)
  eval "$3"
  sleep "$2"
  if ! kill -0 "$SPID" 2>/dev/null; then
    wait "$SPID"
    fail "$what: vevsaver ended by itself (status $?): $(head -3 "$WORK/sound.err")"
    return
  fi
  FIGURES=$(python3 "$FRAMES_PY" "$WORK/sound.frames" "$event")
  echo "  $what: $FIGURES"
  local before rate
  before=$(figure before_ms) rate=$(figure rate)
  python3 -c "import sys; b,r=map(float,sys.argv[1:]); sys.exit(0 if 0<b<=25 and r>=40 else 1)" "$before" "$rate" &&
    pass "$what: plays on at $rate frames/s (period $before ms before)" || fail "$what: $FIGURES"
  kill "$SPID"
  gone_within "$SPID" 3
  if [ "$RC" = 0 ] && [ "$ENDED_MS" -le 1500 ] && [ -z "$(leftovers)" ]; then
    pass "$what: SIGTERM ends it in $ENDED_MS ms, status 0, nothing left"
  else
    fail "$what: SIGTERM: status $RC after $ENDED_MS ms, left: $(leftovers) $(head -3 "$WORK/sound.err")"
  fi
  rm -rf "${TMPDIR:?}"/*
}

start_x 1024x768 24
SDL_AUDIODRIVER=no-such-driver play "no audio driver" 2 ":"
play "no sound server to reach" 2 ":"

# ---------------------------------------------------------------- a sound server killed
if ! command -v pulseaudio >/dev/null; then
  echo "$NAME: SKIP: a sound server killed mid-run: pulseaudio is missing (apt-get install pulseaudio)"
else
  # As root pulseaudio warns and still runs as a per-user server; its files stay in $HOME.
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -F /dev/null \
    --load="module-null-sink sink_name=live" \
    --load="module-native-protocol-unix socket=$WORK/run/pulse.sock auth-anonymous=1" >"$WORK/pulse.log" 2>&1 &
  PAPID=$!
  PIDS+=("$PAPID")
  for _ in $(seq 100); do [ -S "$WORK/run/pulse.sock" ] && break; sleep 0.05; done
  if [ ! -S "$WORK/run/pulse.sock" ]; then
    fail "pulseaudio did not start: $(grep -v '^W:' "$WORK/pulse.log" | head -3)"
  else
    export PULSE_SERVER=unix:$WORK/run/pulse.sock SDL_AUDIODRIVER=pulseaudio
    kill_server() {
      if command -v pactl >/dev/null; then
        pactl list short sink-inputs 2>/dev/null | grep -q . && pass "the sound server plays the movie's sound" ||
          fail "the sound server was given no sound to play"
      fi
      kill -9 "$PAPID"
    }
    play "sound server killed mid-run" 3 kill_server
  fi
fi
stop_x

echo "$NAME: $FAILS failure(s)"
[ "$FAILS" = 0 ]
