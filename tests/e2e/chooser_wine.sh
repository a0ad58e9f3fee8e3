#!/usr/bin/env bash
# End to end of the chosen movie in VIEWER.SCR under Wine and Xvfb: with a movie stored in the
# profile (a folder and name in another script), the run shows frame N of that movie exactly as
# `vev render` draws it; with the stored movie gone, the run plays the module's own movie
# without a box; the settings dialog's "Default" and OK store no movie, and its "Movie..." file
# picker, driven by keys, stores the file it was given.
#
# usage: tests/e2e/chooser_wine.sh [--scr VIEWER.SCR] [--vev vev] [--samples DIR]
# Defaults: build/mingw64/apps/viewer/VIEWER.SCR, build/default/apps/vev/vev, build/default/samples.
# Exits 0 when every check passed (or, saying SKIP, when Wine, Xvfb or a build is missing), 1 on a failure.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SCR=$ROOT/build/mingw64/apps/viewer/VIEWER.SCR
VEV=$ROOT/build/default/apps/vev/vev
SAMPLES=$ROOT/build/default/samples
FRAME=20
while [ $# -gt 0 ]; do
  case "$1" in
    --scr) SCR=$2; shift 2 ;;
    --vev) VEV=$2; shift 2 ;;
    --samples) SAMPLES=$2; shift 2 ;;
    *) echo "usage: $0 [--scr VIEWER.SCR] [--vev vev] [--samples DIR]" >&2; exit 2 ;;
  esac
done

skip() { echo "chooser_wine.sh: SKIP: $*"; exit 0; }
for tool in wine winepath Xvfb xdotool convert python3 timeout; do
  command -v $tool >/dev/null 2>&1 || skip "$tool is not installed (tools/install-deps.sh)"
done
[ -f "$SCR" ] || skip "no $SCR (cmake --preset mingw64 && cmake --build build/mingw64)"
[ -x "$VEV" ] || skip "no $VEV (cmake --preset default && cmake --build build/default)"
for m in demo wander; do [ -f "$SAMPLES/$m.vev" ] || skip "no $SAMPLES/$m.vev (the samples target)"; done

. "$ROOT/tests/e2e/wine_common.sh"
wine_prelude chooser-wine
start_x 24 || exit 1
timeout 120 wineboot -i >/dev/null 2>&1 || { echo "FAIL: wineboot"; exit 1; }
WININI=$WINEPREFIX/drive_c/windows/win.ini

# same A B: 0 when the two pictures have the same pixels.
same() {
  python3 - "$1" "$2" <<'PY'
import subprocess, sys
def load(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
sys.exit(0 if load(sys.argv[1]) == load(sys.argv[2]) else 1)
PY
}
wait_gone() {  # pid seconds
  for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# stored_movie: the chosen movie's path as win.ini holds it (UTF-8 with or without a BOM).
stored_movie() {
  python3 - "$WININI" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
text = data[2:].decode("utf-16-le") if data[:2] == b"\xff\xfe" else data.decode("utf-8-sig", "replace")
section = None
for line in text.splitlines():
    line = line.strip()
    if line.startswith("[") and line.endswith("]"):
        section = line[1:-1].lower()
    elif section == "vevmovie" and line.lower().startswith("path="):
        print(line[5:]); break
else:
    print("<none>")
PY
}
# store_movie PATH: the profile entry a dialog's OK would write, written into win.ini (as UTF-8
# with a BOM, so that the path's script survives whatever the ANSI code page is).
store_movie() {
  python3 - "$WININI" "$1" <<'PY'
import os, sys
path, value = sys.argv[1], sys.argv[2]
lines = []
if os.path.exists(path):
    data = open(path, "rb").read()
    text = data[2:].decode("utf-16-le") if data[:2] == b"\xff\xfe" else data.decode("utf-8-sig", "replace")
    lines, skip = [], False
    for line in text.splitlines():
        s = line.strip()
        if s.startswith("["):
            skip = s.lower() == "[vevmovie]"
        if not skip:
            lines.append(line)
lines += ["[VevMovie]", "Path=" + value]
open(path, "wb").write(b"\xef\xbb\xbf" + ("\r\n".join(lines) + "\r\n").encode("utf-8"))
PY
}

RUN=$T/run
mkdir -p "$RUN" "$T/選んだ映画"
cp "$SCR" "$RUN/VIEWER.SCR"
cp "$SAMPLES/demo.vev" "$RUN/VIEWER.vev"
CHOSEN_UNIX="$T/選んだ映画/wander 映画.vev"
cp "$SAMPLES/wander.vev" "$CHOSEN_UNIX"
CHOSEN=$(winepath -w "$CHOSEN_UNIX" 2>/dev/null)
REF=$(printf 'frame-%06d.png' $FRAME)
for m in demo wander; do
  "$VEV" render "$SAMPLES/$m.vev" --size 1024x768 --depth 32 --frames $FRAME --out "$T/render-$m" >/dev/null 2>&1 \
    || fail "vev render $m"
done
same "$T/render-demo/$REF" "$T/render-wander/$REF" && fail "the two movies' frame $FRAME are alike: the checks would prove nothing"

# dump_run NAME: a run of the module that writes frame N of its screen; 0 when it did.
dump_run() {
  rm -f "$RUN/frame.bmp"
  (cd "$RUN" && VEV_DUMP_FRAME=$FRAME VEV_DUMP_PATH=frame.bmp timeout 90 wine VIEWER.SCR /s >/dev/null 2>&1)
  local rc=$?
  [ $rc -eq 0 ] && [ -f "$RUN/frame.bmp" ] || { fail "$1: the run ended with $rc, frame written: $([ -f "$RUN/frame.bmp" ] && echo yes || echo no)"; return 1; }
}

echo "== the chosen movie plays"
if [ -z "$CHOSEN" ]; then fail "winepath gave no Windows path for $CHOSEN_UNIX"; else
  store_movie "$CHOSEN"
  dump_run "chosen" && { same "$T/render-wander/$REF" "$RUN/frame.bmp" \
    && pass "with a movie chosen (folder and name in another script), frame $FRAME equals vev render of it" \
    || fail "the chosen movie's frame $FRAME differs from vev render of it"; }
fi

echo "== a chosen movie gone missing"
mv "$CHOSEN_UNIX" "$CHOSEN_UNIX.moved"
# A box would hold the run for ever (the timeout would end it, and no frame would be written).
dump_run "gone" && { same "$T/render-demo/$REF" "$RUN/frame.bmp" \
  && pass "with the chosen movie gone, the module's own movie plays, without a box" \
  || fail "with the chosen movie gone, frame $FRAME is not the module's movie"; }
mv "$CHOSEN_UNIX.moved" "$CHOSEN_UNIX"

# open_dialog: starts VIEWER.SCR /c; sets DPID and DIALOG.
open_dialog() {
  (cd "$RUN" && exec timeout 60 wine VIEWER.SCR /c >/dev/null 2>&1) &
  DPID=$!
  DIALOG=
  for _ in $(seq 100); do
    DIALOG=$(xdotool search --name 'About Tessarin Screensavers' 2>/dev/null | head -1)
    [ -n "$DIALOG" ] && break
    sleep 0.2
  done
}
# keys WINDOW KEY...: each key to the window, the focus given back first (no window manager).
keys() {
  local w=$1 k
  shift
  for k in "$@"; do
    xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool key --delay 100 "$k"
    sleep 0.3
  done
}

echo "== the settings dialog"
open_dialog
if [ -z "$DIALOG" ]; then fail "the settings dialog never opened"; else
  keys "$DIALOG" alt+d Return
  if wait_gone $DPID 20; then
    [ "$(stored_movie)" = "" ] && pass "Default and OK store no movie" || fail "after Default and OK the movie is \"$(stored_movie)\""
  else fail "OK did not close the dialog"; kill $DPID 2>/dev/null; fi
  sleep 1  # the keys' releases settle first: a run takes any change of the keys as the user's
  dump_run "default" && { same "$T/render-demo/$REF" "$RUN/frame.bmp" && pass "with no movie chosen the module's own movie plays" \
    || fail "with no movie chosen, frame $FRAME is not the module's movie"; }

  # "Movie..." opens the system's picker; its file name box takes a path, Return opens it.
  open_dialog
  keys "$DIALOG" alt+m
  PICKER=
  for _ in $(seq 50); do
    PICKER=$(xdotool search --name '^Movie$' 2>/dev/null | head -1)
    [ -n "$PICKER" ] && break
    sleep 0.2
  done
  if [ -z "$PICKER" ]; then fail "Movie... opened no file picker"; else
    pass "Movie... opens the file picker"
    sleep 0.5
    xdotool windowfocus --sync "$PICKER" 2>/dev/null
    xdotool type --delay 30 "$CHOSEN"
    keys "$PICKER" Return
    for _ in $(seq 25); do xdotool search --name '^Movie$' >/dev/null 2>&1 || break; sleep 0.2; done
    keys "$DIALOG" Return
    if wait_gone $DPID 20; then
      got=$(stored_movie)
      [ "$got" = "$CHOSEN" ] && pass "the file picked and OK store the movie" || fail "picked $CHOSEN, stored \"$got\""
    else fail "OK after the picker did not close the dialog"; kill $DPID 2>/dev/null; fi
  fi
fi

echo "chooser_wine.sh: $FAILS failure(s)"
[ $FAILS -eq 0 ]
