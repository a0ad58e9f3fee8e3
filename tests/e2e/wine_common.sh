# What the Wine suites (wine.sh, chooser_wine.sh, installer.sh) share; sourced, not run.
#
# wine_prelude TAG: a private folder T (removed at exit, with the suite's Wine server and Xvfb),
# a Wine prefix in it that reaches none of the machine's sound or menus, and fail/pass that
# count FAILS.
wine_prelude() {
  T=$(mktemp -d "${TMPDIR:-/tmp}/vev-$1.XXXXXX")
  XVFB_PID=
  FAILS=0
  export WINEPREFIX=$T/prefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d"
  trap wine_cleanup EXIT
}
wine_cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$T"
}
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# start_x DEPTH [SIZE]: (re)starts the suite's Xvfb (1024x768 unless SIZE) and exports its DISPLAY;
# 1 when it did not start.
start_x() {
  [ -n "$XVFB_PID" ] && { timeout 20 wineserver -k >/dev/null 2>&1; kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; }
  rm -f "$T/display"
  Xvfb -displayfd 9 -screen 0 "${2:-1024x768}x$1" -nolisten tcp 9>"$T/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 50); do [ -s "$T/display" ] && break; sleep 0.1; done
  [ -s "$T/display" ] || { fail "Xvfb at depth $1 did not start"; return 1; }
  export DISPLAY=:$(head -1 "$T/display")
}
