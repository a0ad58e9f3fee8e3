# What the browser suites (web.sh, studio.sh) share; sourced, not run, from the tree's top with
# NAME (the suite's name for its messages) and BUILD (the native build) set.
#
# web_prelude: checks for vev, the samples, chromium and node; a private WORK folder (TMPDIR and
# XDG_CONFIG_HOME in it) removed at exit with the suite's web server; the site built into
# SITE=$WORK/site; the browser harness's node modules installed where they are missing.
web_prelude() {
  VEV=$BUILD/apps/vev/vev
  [ -x "$VEV" ] && [ -f "$BUILD/samples/demo.vev" ] || { echo "$NAME: no vev or samples in $BUILD (build it first)" >&2; exit 1; }
  command -v chromium >/dev/null || { echo "$NAME: chromium is needed (tools/packages.txt)" >&2; exit 1; }
  command -v node >/dev/null || { echo "$NAME: node is needed" >&2; exit 1; }
  WORK=$(mktemp -d)
  SERVER=
  trap web_cleanup EXIT
  export TMPDIR=$WORK/tmp XDG_CONFIG_HOME=$WORK/config
  mkdir -p "$TMPDIR"
  SITE=$WORK/site
  VEV_NATIVE_BUILD=$BUILD VEV_WEB_SITE=$SITE bash web/build.sh >"$WORK/build.log" 2>&1 ||
    { tail -20 "$WORK/build.log" >&2; echo "$NAME: the page did not build" >&2; exit 1; }
  [ -d tests/web/node_modules/puppeteer-core ] && [ -d tests/web/node_modules/axe-core ] ||
    (cd tests/web && npm ci --no-audit --no-fund >/dev/null)
}
web_cleanup() {
  local rc=$?
  if [ -n "$SERVER" ]; then
    kill "$SERVER" 2>/dev/null || true
    wait "$SERVER" 2>/dev/null || true
  fi
  rm -rf "$WORK"
  exit $rc
}

# web_serve PAGE: serves SITE on a free port of 127.0.0.1 (PORT) and waits until PAGE answers.
web_serve() {
  PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$SITE" >"$WORK/server.log" 2>&1 &
  SERVER=$!
  for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$PORT/$1')" 2>/dev/null && break
    sleep 0.1
  done
}
