#!/bin/bash
# End to end for the xscreensaver hack, the way Debian's xscreensaver 6 runs it: the build is
# installed into a staging root (DESTDIR, with a prefix other than the build's), the real daemon
# runs as an unprivileged user with a .xscreensaver that lists only our staged hack, and then
#  - `xscreensaver-command -activate` starts the hack and the screen shows the movie moving;
#  - the hack plays the demo movie installed beside it, not the build tree's;
#  - `-deactivate` ends the hack within 1 s and leaves no file behind;
#  - the settings tool reads our XML without a warning.
#
# usage: tests/e2e/xscreensaver.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(cd "${1:-${VEV_BUILD_DIR:-build/default}}" 2>/dev/null && pwd) || { echo "xscreensaver.sh: no build folder ${1:-}" >&2; exit 1; }

if [ ! -x "$BUILD/apps/vevsaver/vevsaver" ]; then
  echo "xscreensaver.sh: SKIP: no vevsaver in $BUILD (configure with -DVEV_SDL=ON and build it)"
  exit 0
fi

WORK=$(mktemp -d)
chmod 755 "$WORK"
STAGE=$WORK/stage
PREFIX=/opt/vev-e2e
RUNAS=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
PIDS=()
GROUPS_TO_END=()
# end_group PGID: ends a process group, waiting for all of it (its members need not be our children).
end_group() {
  kill -TERM -- -"$1" 2>/dev/null || return 0
  for _ in $(seq 60); do pgrep -g "$1" >/dev/null || return 0; sleep 0.05; done
  kill -KILL -- -"$1" 2>/dev/null
}
cleanup() {
  [ -n "${DAEMON:-}" ] && as_user xscreensaver-command -exit >/dev/null 2>&1
  for g in "${GROUPS_TO_END[@]}"; do end_group "$g"; done
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  # Hacks the daemon started from our staging root, should any outlive it.
  for p in $(pgrep -u nobody -f "$STAGE/" 2>/dev/null); do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# ---------------------------------------------------------------- the staged install
if ! DESTDIR=$STAGE cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1; then
  cat "$WORK/install.log" >&2
  echo "xscreensaver.sh: cmake --install failed" >&2
  exit 1
fi
# Wherever the build put xscreensaver's folders (Debian's, or under the prefix), they are in the stage.
HACK=$(find "$STAGE" -path '*/xscreensaver/vevsaver' \( -type l -o -type f \) | head -1)
XML=$(find "$STAGE" -path '*/xscreensaver/config/vevsaver.xml' -type f | head -1)
DEMO_DIR=$STAGE$PREFIX/share/vev
[ -n "$HACK" ] && [ -x "$HACK" ] && pass "hack installed: ${HACK#"$STAGE"}" || { fail "no runnable hack */xscreensaver/vevsaver in the stage"; exit 1; }
[ -n "$XML" ] && pass "XML installed: ${XML#"$STAGE"}" || fail "no */xscreensaver/config/vevsaver.xml in the stage"
[ -f "$DEMO_DIR/demo.vev" ] || { fail "no demo movie in $PREFIX/share/vev"; exit 1; }
grep -q 'arg="--movie %"' "$XML" && pass "XML passes the movie as --movie" || fail "XML does not use arg=\"--movie %\""

# The --movie switch, without a display: a missing FILE is a usage error, an unreadable one named.
"$HACK" --movie >/dev/null 2>"$WORK/err"; rc=$?
[ $rc = 2 ] && grep -q -- '--movie needs' "$WORK/err" && pass "--movie without FILE: exit 2" || fail "--movie without FILE: exit $rc, $(cat "$WORK/err")"
"$HACK" --root --movie "$WORK/none.vev" >/dev/null 2>"$WORK/err"; rc=$?
[ $rc = 1 ] && grep -q "cannot read $WORK/none.vev" "$WORK/err" && pass "--movie with a missing FILE: exit 1, named" || fail "--movie missing FILE: exit $rc, $(cat "$WORK/err")"

# The demo is looked for beside the program: the staged one finds the staged demo, the build
# tree's program the build's samples (no display: it stops right after naming it).
demo_folder() { env -u DISPLAY VEVSAVER_TRACE=1 SDL_AUDIODRIVER=dummy timeout 10 "$1" --root 2>&1 | sed -n 's/^vevsaver: demo folder //p' | head -1; }
got=$(demo_folder "$STAGE$PREFIX/bin/vevsaver")
[ "$got" = "$DEMO_DIR" ] && pass "installed under $PREFIX, it looks for its demo in $PREFIX/share/vev" || fail "staged vevsaver's demo folder: '$got', not $DEMO_DIR"
got=$(demo_folder "$BUILD/apps/vevsaver/vevsaver")
[ "$got" = "$BUILD/samples" ] && pass "in the build tree, it plays the build's samples" || fail "build tree vevsaver's demo folder: '$got', not $BUILD/samples"

for tool in xscreensaver xscreensaver-command xscreensaver-settings; do
  if ! command -v "$tool" >/dev/null; then
    echo "xscreensaver.sh: SKIP: $tool is missing (apt-get install xscreensaver xscreensaver-data)"
    exit 0
  fi
done
for tool in Xvfb xwd convert compare setpriv; do
  if ! command -v "$tool" >/dev/null; then
    echo "xscreensaver.sh: SKIP: $tool is missing (apt-get install xvfb x11-apps imagemagick util-linux)"
    exit 0
  fi
done
if [ "$(id -u)" != 0 ]; then
  # The daemon must run as another user than the one who owns the display and the files.
  echo "xscreensaver.sh: SKIP: needs root (to run the daemon as nobody)"
  exit 0
fi

# ---------------------------------------------------------------- the user and the display
USER_HOME=$WORK/home
USER_TMP=$WORK/tmp
mkdir -p "$USER_HOME" "$USER_TMP"
cat >"$USER_HOME/.xscreensaver" <<EOF
timeout:	0:30:00
cycle:		0:00:00
lock:		False
lockTimeout:	0:00:00
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
grabDesktopImages: False
grabVideoFrames: False
captureStderr:	False
mode:		one
selected:	0
programs:	"Vev Movie"  $HACK --root \\n
EOF
chown -R nobody:nogroup "$USER_HOME" "$USER_TMP"
find "$DEMO_DIR" "$USER_HOME" "$USER_TMP" | sort >"$WORK/files.before"

exec 9>"$WORK/displayfd"
Xvfb -displayfd 9 -screen 0 800x600x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.05; done
exec 9>&-
[ -s "$WORK/displayfd" ] || { echo "xscreensaver.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -1 "$WORK/displayfd")

as_user() {
  env -i PATH=/usr/bin:/bin HOME="$USER_HOME" DISPLAY="$DISPLAY" TMPDIR="$USER_TMP" \
    XDG_CONFIG_HOME="$USER_HOME/.config" SDL_AUDIODRIVER=dummy VEVSAVER_TRACE=1 "${RUNAS[@]}" "$@"
}
shot() { xwd -display "$DISPLAY" -root -silent | convert xwd:- "png:$1" 2>/dev/null; }
differing() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }
# running PID: the process exists and has not ended (an ended one waits for its parent as a zombie).
running() { [ -r "/proc/$1/stat" ] && ! awk '{exit $3 == "Z" ? 0 : 1}' "/proc/$1/stat" 2>/dev/null; }
hack_pids() { pgrep -u nobody -f "^$HACK --root" 2>/dev/null; }
# log_has PATTERN SECONDS: polls the daemon's log for PATTERN.
log_has() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do grep -q -- "$1" "$WORK/daemon.log" && return 0; sleep 0.1; done
  return 1
}

# ---------------------------------------------------------------- the daemon
( exec env -i PATH=/usr/bin:/bin HOME="$USER_HOME" DISPLAY="$DISPLAY" TMPDIR="$USER_TMP" \
    XDG_CONFIG_HOME="$USER_HOME/.config" SDL_AUDIODRIVER=dummy VEVSAVER_TRACE=1 \
    "${RUNAS[@]}" xscreensaver -no-splash -verbose ) >"$WORK/daemon.log" 2>&1 &
DAEMON=$!
PIDS+=("$DAEMON")
ready=0
for _ in $(seq 300); do  # 30 s: a loaded machine starts the daemon slowly
  as_user xscreensaver-command -time >/dev/null 2>&1 && { ready=1; break; }
  kill -0 "$DAEMON" 2>/dev/null || break
  sleep 0.1
done
if [ $ready = 0 ]; then
  tail -20 "$WORK/daemon.log" >&2
  echo "xscreensaver.sh: the daemon did not start" >&2
  exit 1
fi
pass "xscreensaver daemon runs as nobody"

shot "$WORK/desktop.png"
as_user xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver-command -activate failed"
if log_has "forked \"$HACK --root\"" 10; then pass "daemon launched our hack"; else fail "daemon did not launch our hack"; fi

# The movie is up when two screenshots in a row differ from each other and from the desktop.
moving=0 end=$((SECONDS + 20))
while [ $SECONDS -lt $end ]; do
  shot "$WORK/a.png"; sleep 0.3; shot "$WORK/b.png"
  if [ "$(differing "$WORK/desktop.png" "$WORK/b.png")" -gt 1000 ] && [ "$(differing "$WORK/a.png" "$WORK/b.png")" -gt 0 ]; then
    moving=1; break
  fi
  [ -n "$(hack_pids)" ] || sleep 0.2
done
[ $moving = 1 ] && pass "the movie plays on the screen" || fail "the screen does not show a moving movie"
grep -q "vevsaver: demo folder $DEMO_DIR\$" "$WORK/daemon.log" && grep -q "^$DEMO_DIR/demo.vev\$" "$WORK/daemon.log" \
  && pass "the hack plays the demo installed beside it ($PREFIX/share/vev)" \
  || fail "the hack did not play $PREFIX/share/vev/demo.vev: $(grep 'demo folder' "$WORK/daemon.log" | head -1)"
grep -q "exited abnormally" "$WORK/daemon.log" && fail "a hack exited abnormally: $(grep -m1 -B2 'exited abnormally' "$WORK/daemon.log")"

# Deactivation ends the hack (SIGTERM) within a second.
before=$(hack_pids)
[ -n "$before" ] || fail "no hack running before -deactivate"
t0=$(date +%s%N)
as_user xscreensaver-command -deactivate >/dev/null 2>&1 || fail "xscreensaver-command -deactivate failed"
gone=0
while [ $(( ($(date +%s%N) - t0) / 1000000 )) -lt 3000 ]; do
  alive=0
  for p in $before; do running "$p" && alive=1; done
  [ $alive = 0 ] && { gone=1; break; }
  sleep 0.02
done
ms=$(( ($(date +%s%N) - t0) / 1000000 ))
if [ $gone = 1 ] && [ $ms -le 1000 ]; then pass "-deactivate ended the hack in $ms ms"
else fail "-deactivate: the hack still ran after $ms ms"; grep -v '^[A-Z][a-z]* \|^Read \|^Found ' "$WORK/daemon.log" | tail -15 >&2; fi
sleep 0.3
[ -z "$(hack_pids)" ] || fail "a hack runs again after -deactivate"
find "$DEMO_DIR" "$USER_HOME" "$USER_TMP" | sort >"$WORK/files.after"
if diff "$WORK/files.before" "$WORK/files.after" >"$WORK/files.diff"; then pass "no file left behind"
else fail "files left behind: $(grep '^[<>]' "$WORK/files.diff" | tr '\n' ' ')"; fi
as_user xscreensaver-command -exit >/dev/null 2>&1
for _ in $(seq 50); do kill -0 "$DAEMON" 2>/dev/null || break; sleep 0.1; done
DAEMON=

# ---------------------------------------------------------------- the settings tool reads our XML
# It reads XML from one fixed folder only: a private mount namespace shows it the staged one.
SETTINGS_HOME=$WORK/settings-home
mkdir -p "$SETTINGS_HOME"
cp "$USER_HOME/.xscreensaver" "$SETTINGS_HOME/"
chown -R nobody:nogroup "$SETTINGS_HOME"
CONFIG_DIR=/usr/share/xscreensaver/config
if [ -n "$XML" ] && [ -d "$CONFIG_DIR" ] && unshare -m true 2>/dev/null; then
: >"$WORK/settings.log"
  setsid unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$(dirname "$XML")" "$CONFIG_DIR" \
    env -i PATH=/usr/bin:/bin HOME="$SETTINGS_HOME" DISPLAY="$DISPLAY" TMPDIR="$USER_TMP" SDL_AUDIODRIVER=dummy \
    "${RUNAS[@]}" xscreensaver-settings --debug >"$WORK/settings.log" 2>&1 &
  SETTINGS=$!
  GROUPS_TO_END+=("$SETTINGS")
  end=$((SECONDS + 20)) seen=0
  while [ $SECONDS -lt $end ]; do
    grep -q "reading $CONFIG_DIR/vevsaver.xml" "$WORK/settings.log" && { seen=1; break; }
    kill -0 "$SETTINGS" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5   # a warning follows its "reading" line at once
  end_group "$SETTINGS"
  wait "$SETTINGS" 2>/dev/null
  if [ $seen = 1 ]; then
    if grep "vevsaver.xml" "$WORK/settings.log" | grep -v "reading $CONFIG_DIR/vevsaver.xml\.\.\.$" >"$WORK/warnings"; then
      fail "the settings tool warns about our XML: $(head -3 "$WORK/warnings")"
    else
      pass "xscreensaver-settings reads vevsaver.xml with no warning"
    fi
  else
    fail "xscreensaver-settings did not read vevsaver.xml: $(tail -5 "$WORK/settings.log")"
  fi
else
  echo "SKIP: the settings tool's check needs a private mount namespace (unshare -m, as root)"
fi

# ---------------------------------------------------------------- a fresh user's list
# Debian's xscreensaver lists for a user without ~/.xscreensaver the hacks of its own
# app-defaults file alone; `vevsaver --add-to-xscreensaver` is the one step that lists ours.
FRESH=$WORK/fresh-home
mkdir -p "$FRESH"
chown nobody:nogroup "$FRESH"
SELF=$STAGE$PREFIX/bin/vevsaver
as_fresh() {
  env -i PATH=/usr/bin:/bin HOME="$FRESH" DISPLAY="$DISPLAY" TMPDIR="$USER_TMP" SDL_AUDIODRIVER=dummy \
    VEVSAVER_TRACE=1 "${RUNAS[@]}" "$@"
}
as_fresh "$SELF" --add-to-xscreensaver >"$WORK/add.out" 2>&1 || fail "--add-to-xscreensaver failed: $(cat "$WORK/add.out")"
first=$(grep -m1 '"' "$FRESH/.xscreensaver" 2>/dev/null)
system=$(grep -c -- '--root' /etc/X11/app-defaults/XScreenSaver 2>/dev/null)
listed=$(grep -c -- '--root' "$FRESH/.xscreensaver" 2>/dev/null)
if [[ $first == *'"Vev Movie"'*"$SELF --root"* ]] && [ "$listed" = $((system + 1)) ]; then
  pass "a fresh user's --add-to-xscreensaver lists Vev Movie first, then the system's $system hacks"
else fail "fresh list: first entry '$first', $listed entries for $system of the system's"; fi
cp "$FRESH/.xscreensaver" "$WORK/fresh.before"
as_fresh "$SELF" --add-to-xscreensaver >"$WORK/add.out" 2>&1
if cmp -s "$WORK/fresh.before" "$FRESH/.xscreensaver" && grep -q "already" "$WORK/add.out"; then
  pass "a second --add-to-xscreensaver changes nothing"
else fail "a second --add-to-xscreensaver: $(cat "$WORK/add.out")"; fi
# A file of the user's own: ours goes first, every other byte stays, the old file is the .bak.
printf 'timeout:\t0:10:00\n! a comment\nprograms:\t\t"Other" other --root \\n\\\n\t\tmaze --root \\n\nmode:\t\tone\n' \
  >"$WORK/own"
cp "$WORK/own" "$FRESH/.xscreensaver"
as_fresh "$SELF" --add-to-xscreensaver >"$WORK/add.out" 2>&1
stripped=$(grep -v 'Vev Movie' "$FRESH/.xscreensaver" | sed 's/^programs:\t\\$/programs:/' | tr -d '\t\n\\')
want=$(tr -d '\t\n\\' <"$WORK/own")
if cmp -s "$WORK/own" "$FRESH/.xscreensaver.bak" && [ "$stripped" = "$want" ] \
  && [ "$(grep -A1 '^programs:' "$FRESH/.xscreensaver" | grep -c 'Vev Movie')" = 1 ]; then
  pass "an own file gets Vev Movie first in its programs, the rest kept, the old one as .bak"
else fail "own file edited wrongly: $(cat "$FRESH/.xscreensaver" | head -8)"; fi
cp "$WORK/fresh.before" "$FRESH/.xscreensaver"
chown -R nobody:nogroup "$FRESH"
# The daemon runs the first entry, and the settings tool, asked while it plays, shows it selected.
( exec env -i PATH=/usr/bin:/bin HOME="$FRESH" DISPLAY="$DISPLAY" TMPDIR="$USER_TMP" SDL_AUDIODRIVER=dummy \
    VEVSAVER_TRACE=1 "${RUNAS[@]}" xscreensaver -no-splash -verbose ) >"$WORK/daemon.log" 2>&1 &
DAEMON=$!
PIDS+=("$DAEMON")
for _ in $(seq 300); do as_fresh xscreensaver-command -time >/dev/null 2>&1 && break; sleep 0.1; done
as_fresh xscreensaver-command -select 1 >/dev/null 2>&1
if log_has "forked \"$SELF --root\"" 10; then pass "the fresh user's daemon runs Vev Movie as the first hack"
else fail "the fresh user's daemon did not run Vev Movie: $(grep -m2 forked "$WORK/daemon.log")"; fi
if [ -n "$XML" ] && [ -d "$CONFIG_DIR" ] && unshare -m true 2>/dev/null; then
  : >"$WORK/settings.log"
  setsid unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$(dirname "$XML")" "$CONFIG_DIR" \
    env -i PATH=/usr/bin:/bin HOME="$FRESH" DISPLAY="$DISPLAY" TMPDIR="$USER_TMP" SDL_AUDIODRIVER=dummy \
    "${RUNAS[@]}" xscreensaver-settings --debug >"$WORK/settings.log" 2>&1 &
  SETTINGS=$!
  GROUPS_TO_END+=("$SETTINGS")
  end=$((SECONDS + 20)) seen=0
  while [ $SECONDS -lt $end ]; do
    grep -q "reading $CONFIG_DIR/vevsaver.xml" "$WORK/settings.log" && { seen=1; break; }
    kill -0 "$SETTINGS" 2>/dev/null || break
    sleep 0.1
  done
  end_group "$SETTINGS"
  wait "$SETTINGS" 2>/dev/null
  if [ $seen = 1 ]; then pass "the fresh user's xscreensaver-settings --debug reaches Vev Movie"
  else fail "the fresh user's settings tool never reached Vev Movie: $(grep -m3 'scheduling\|reading' "$WORK/settings.log")"; fi
fi
as_fresh xscreensaver-command -exit >/dev/null 2>&1
for _ in $(seq 50); do kill -0 "$DAEMON" 2>/dev/null || break; sleep 0.1; done
DAEMON=

echo "xscreensaver.sh: $FAILS failure(s)"
[ $FAILS = 0 ]
