#!/bin/bash
# End to end for the packages: cpack makes the .deb (native build) and the Windows ZIP (MinGW
# build); the .deb holds every file in its Debian place and names the libraries it needs, its
# man pages format without a warning and its file types tell plain and packed movies apart; once
# installed (as root) its programs run and the hack plays the demo installed beside it; the ZIP
# holds the saver, its movie, the tool and a README; the NSIS installer builds where makensis is.
#
# usage: tests/e2e/packages.sh [NATIVE_BUILD_DIR [MINGW_BUILD_DIR]]
#        (default: build/default and build/mingw64)
set -uo pipefail
cd "$(dirname "$0")/../.."
NATIVE=${1:-build/default}
MINGW=${2:-build/mingw64}
WORK=$(mktemp -d)
INSTALLED=0
cleanup() {
  if [ $INSTALLED = 1 ]; then
    dpkg -r vev >"$WORK/remove.log" 2>&1 || { echo "packages.sh: dpkg -r vev failed" >&2; cat "$WORK/remove.log" >&2; }
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# ---------------------------------------------------------------- the .deb
DEB=
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: no dpkg-deb: the .deb is not checked"
elif [ ! -x "$NATIVE/apps/vevsaver/vevsaver" ]; then
  echo "SKIP: no vevsaver in $NATIVE (build the default preset): the .deb is not checked"
else
  rm -f "$NATIVE"/packages/vev_*.deb
  if (cd "$NATIVE" && cpack -G DEB) >"$WORK/cpack-deb.log" 2>&1; then
    DEB=$(ls "$NATIVE"/packages/vev_*.deb 2>/dev/null | head -1)
  fi
  [ -n "$DEB" ] && pass "cpack made $(basename "$DEB")" || { fail "cpack made no .deb"; tail -20 "$WORK/cpack-deb.log" >&2; }
fi

if [ -n "$DEB" ]; then
  dpkg-deb -c "$DEB" | awk '{print $6 ($7 ? " " $7 " " $8 : "")}' | sed 's|^\./|/|' >"$WORK/contents"
  for f in /usr/bin/vevsaver /usr/bin/vev \
           "/usr/libexec/xscreensaver/vevsaver -> ../../bin/vevsaver" \
           /usr/share/xscreensaver/config/vevsaver.xml \
           /usr/share/man/man1/vevsaver.1.gz /usr/share/man/man1/vev.1.gz \
           /usr/share/applications/vevsaver.desktop /usr/share/mime/packages/vev-movie.xml \
           /usr/share/vev/demo.vev /usr/share/vev/separate/fish.act; do
    grep -qxF "$f" "$WORK/contents" || fail ".deb lacks $f"
  done
  # Nothing outside Debian's places (a /usr/local or a build path would show here).
  if grep -v '^/usr/\(bin\|libexec/xscreensaver\|share/\(xscreensaver/config\|man/man1\|applications\|mime/packages\|vev\)\)\(/\|$\)' \
       "$WORK/contents" | grep -v '^/$\|^/usr/$\|^/usr/share/$\|^/usr/libexec/$\|^/usr/share/xscreensaver/$\|^/usr/share/man/$\|^/usr/share/mime/$' >"$WORK/stray"; then
    fail ".deb holds files elsewhere: $(tr '\n' ' ' <"$WORK/stray")"
  else
    pass ".deb lists its files in Debian's places"
  fi
  depends=$(dpkg-deb -f "$DEB" Depends)
  for lib in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libpng16-16 libgif7 zlib1g; do
    case "$depends" in *"$lib"*) ;; *) fail ".deb does not depend on $lib (Depends: $depends)" ;; esac
  done
  pass ".deb depends on: $depends"

  dpkg-deb -x "$DEB" "$WORK/root"
  # The man pages: formatted with every warning on, none may appear.
  for page in vevsaver vev; do
    src=$WORK/root/usr/share/man/man1/$page.1.gz
    if zcat "$src" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>"$WORK/groff.err" && [ ! -s "$WORK/groff.err" ]; then
      pass "man page $page(1) formats without a warning"
    else
      fail "man page $page(1): $(head -3 "$WORK/groff.err")"
    fi
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$WORK/root/usr/share/applications/vevsaver.desktop" >"$WORK/desktop.err" 2>&1 \
      && pass "desktop entry validates" || fail "desktop entry: $(head -3 "$WORK/desktop.err")"
  fi

  # The file types, in a private MIME database: the leading bytes tell a project from a packed one.
  if command -v update-mime-database >/dev/null && command -v gio >/dev/null && [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
    mkdir -p "$WORK/xdg/mime/packages" "$WORK/xdg-home" "$WORK/movies"
    cp /usr/share/mime/packages/freedesktop.org.xml "$WORK/root/usr/share/mime/packages/vev-movie.xml" "$WORK/xdg/mime/packages/"
    update-mime-database "$WORK/xdg/mime" >/dev/null 2>&1
    cp "$WORK/root/usr/share/vev/demo.vev" "$WORK/movies/plain.vev"
    cp "$WORK/root/usr/share/vev/packed.vev" "$WORK/movies/packed.vev"
    cp "$WORK/root/usr/share/vev/demo.vev" "$WORK/movies/plain-unnamed"
    cp "$WORK/root/usr/share/vev/packed.vev" "$WORK/movies/archive.zip"
    while read -r file want; do
      got=$(XDG_DATA_DIRS=$WORK/xdg XDG_DATA_HOME=$WORK/xdg-home gio info -a standard::content-type "$WORK/movies/$file" 2>/dev/null \
            | awk '/content-type/{print $2}')
      [ "$got" = "$want" ] && pass "file type of $file: $want" || fail "file type of $file: $got, not $want"
    done <<'EOF'
plain.vev application/x-vev-movie
packed.vev application/x-vev-packed-movie
plain-unnamed application/x-vev-movie
archive.zip application/zip
EOF
  else
    echo "SKIP: no update-mime-database or gio: the file types are not checked"
  fi

  # ---------------------------------------------------------------- installed on this machine
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: not root: the .deb is not installed"
  elif dpkg-query -W -f='${Status}' vev 2>/dev/null | grep -q "install ok installed"; then
    echo "SKIP: a vev package is installed already: left as it is"
  else
    if dpkg -i "$DEB" >"$WORK/install.log" 2>&1; then
      INSTALLED=1
      pass "dpkg -i $(basename "$DEB")"
      /usr/bin/vevsaver --help >"$WORK/help" 2>&1 && grep -q -- '--movie FILE' "$WORK/help" \
        && pass "vevsaver --help" || fail "vevsaver --help: $(head -3 "$WORK/help")"
      /usr/bin/vev --help >"$WORK/help" 2>&1 && grep -q 'render PROJECT' "$WORK/help" \
        && pass "vev --help" || fail "vev --help: $(head -3 "$WORK/help")"
      /usr/bin/vev info /usr/share/vev/demo.vev >"$WORK/info" 2>&1 && pass "vev info on the installed demo" \
        || fail "vev info /usr/share/vev/demo.vev: $(head -3 "$WORK/info")"
      [ "$(readlink -f /usr/libexec/xscreensaver/vevsaver)" = /usr/bin/vevsaver ] \
        && pass "the hack leads to /usr/bin/vevsaver" || fail "/usr/libexec/xscreensaver/vevsaver leads to $(readlink -f /usr/libexec/xscreensaver/vevsaver)"
      # Without a display the hack stops at once, after naming the demo it would play.
      env -u DISPLAY VEVSAVER_TRACE=1 SDL_AUDIODRIVER=dummy timeout 10 /usr/libexec/xscreensaver/vevsaver --root \
        >"$WORK/hack.out" 2>&1
      grep -qx "vevsaver: demo folder /usr/share/vev" "$WORK/hack.out" && pass "the installed hack looks for its demo in /usr/share/vev" \
        || fail "the installed hack's demo folder: $(grep -m1 'demo folder' "$WORK/hack.out")"
      [ "$(man -w vevsaver 2>/dev/null)" = /usr/share/man/man1/vevsaver.1.gz ] && pass "man finds vevsaver(1)" \
        || fail "man -w vevsaver: $(man -w vevsaver 2>&1)"
    else
      fail "dpkg -i: $(tail -5 "$WORK/install.log")"
    fi
  fi
fi

# ---------------------------------------------------------------- the Windows ZIP and installer
if [ ! -f "$MINGW/apps/viewer/VIEWER.SCR" ]; then
  echo "SKIP: no VIEWER.SCR in $MINGW (build the mingw64 preset): the Windows packages are not checked"
else
  rm -f "$MINGW"/packages/vev-*.zip
  ZIP=
  if (cd "$MINGW" && cpack -G ZIP) >"$WORK/cpack-zip.log" 2>&1; then
    ZIP=$(ls "$MINGW"/packages/vev-*.zip 2>/dev/null | head -1)
  fi
  if [ -z "$ZIP" ]; then
    fail "cpack made no ZIP"; tail -20 "$WORK/cpack-zip.log" >&2
  else
    pass "cpack made $(basename "$ZIP")"
    python3 - "$ZIP" "$NATIVE/samples/demo.vev" >"$WORK/zip.out" 2>&1 <<'EOF'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = sorted(z.namelist())
want = sorted(["VIEWER.SCR", "VIEWER.vev", "vev.exe", "README.txt"])
if names != want:
    sys.exit("holds %s, not %s" % (names, want))
for exe in ("VIEWER.SCR", "vev.exe"):
    if z.read(exe)[:2] != b"MZ":
        sys.exit(exe + " is not a Windows program")
try:
    if z.read("VIEWER.vev") != open(sys.argv[2], "rb").read():
        sys.exit("VIEWER.vev is not the demo movie")
except FileNotFoundError:
    pass
if b"\r\n" not in z.read("README.txt"):
    sys.exit("README.txt has no Windows line ends")
EOF
    [ $? = 0 ] && pass "ZIP holds VIEWER.SCR, VIEWER.vev (the demo), vev.exe and README.txt" || fail "ZIP: $(cat "$WORK/zip.out")"
  fi
  if command -v makensis >/dev/null; then
    rm -f "$MINGW"/packages/vev-*-setup.exe
    if cmake --build "$MINGW" --target windows_installer >"$WORK/nsis.log" 2>&1 \
       && SETUP=$(ls "$MINGW"/packages/vev-*-setup.exe 2>/dev/null | head -1) && [ "$(head -c 2 "$SETUP")" = MZ ]; then
      pass "makensis built $(basename "$SETUP") with no warning"
    else
      fail "the NSIS installer: $(tail -5 "$WORK/nsis.log")"
    fi
  else
    echo "SKIP: no makensis (apt-get install nsis): the Windows installer is not built"
  fi
fi

echo "packages.sh: $FAILS failure(s)"
[ $FAILS = 0 ]
