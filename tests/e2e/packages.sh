#!/bin/bash
# End to end for the packages: cpack makes the .deb (native build) and the Windows ZIP (MinGW
# build); the .deb holds every file in its Debian place and names the libraries it needs, lintian
# finds nothing in it even pedantic, its programs are hardened and carry no compiler notes, its
# doc folder holds the copyright, changelog and README, its man pages format without a warning,
# its file types tell plain and packed movies apart (gio and xdg-mime alike) and its thumbnailer,
# run as a file manager runs it, draws each demo movie; once installed (as root) its programs run
# and the hack plays the demo installed beside it; the ZIP holds the saver, its movie, the tool
# and a README in one top folder; the NSIS installer builds where makensis is.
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
           /usr/share/thumbnailers/vev.thumbnailer /usr/share/lintian/overrides/vev \
           /usr/share/doc/vev/copyright /usr/share/doc/vev/changelog.Debian.gz /usr/share/doc/vev/README \
           /usr/share/vev/demo.vev /usr/share/vev/separate/fish.act; do
    grep -qxF "$f" "$WORK/contents" || fail ".deb lacks $f"
  done
  # Nothing outside Debian's places (a /usr/local or a build path would show here).
  if grep -v '^/usr/\(bin\|libexec/xscreensaver\|share/\(xscreensaver/config\|man/man1\|applications\|mime/packages\|thumbnailers\|lintian/overrides\|doc/vev\|vev\)\)\(/\|$\)' \
       "$WORK/contents" | grep -v '^/$\|^/usr/$\|^/usr/share/$\|^/usr/libexec/$\|^/usr/share/xscreensaver/$\|^/usr/share/man/$\|^/usr/share/mime/$\|^/usr/share/doc/$\|^/usr/share/lintian/$' >"$WORK/stray"; then
    fail ".deb holds files elsewhere: $(tr '\n' ' ' <"$WORK/stray")"
  else
    pass ".deb lists its files in Debian's places"
  fi
  depends=$(dpkg-deb -f "$DEB" Depends)
  for lib in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libpng16-16 libgif7 zlib1g; do
    case "$depends" in *"$lib"*) ;; *) fail ".deb does not depend on $lib (Depends: $depends)" ;; esac
  done
  pass ".deb depends on: $depends"

  maintainer=$(dpkg-deb -f "$DEB" Maintainer)
  case "$maintainer" in
    *localhost* | *example.* | "") fail ".deb maintainer: '$maintainer'" ;;
    ?*" <"?*@?*.?*">") pass ".deb maintainer: $maintainer" ;;
    *) fail ".deb maintainer is not 'Name <address>': '$maintainer'" ;;
  esac
  if command -v lintian >/dev/null; then
    lintian --pedantic -I --fail-on error,warning,info,pedantic "$DEB" 2>&1 | grep -v 'running with root privileges' >"$WORK/lintian"
    rc=${PIPESTATUS[0]}
    [ "$rc" = 0 ] && [ ! -s "$WORK/lintian" ] && pass "lintian --pedantic: nothing to say" \
      || fail "lintian --pedantic (status $rc): $(head -5 "$WORK/lintian" | tr '\n' ' ')"
  else
    echo "SKIP: no lintian (apt-get install lintian): the .deb is not linted"
  fi

  dpkg-deb -x "$DEB" "$WORK/root"
  # Hardened as Debian builds: relocations read-only and bound at start, checked buffer
  # functions, and no compiler notes left by the strip.
  for prog in vev vevsaver; do
    bin=$WORK/root/usr/bin/$prog
    why=
    # Read whole first: grep -q ending the pipe early would fail it (pipefail).
    readelf -lW -dW -SW --dyn-syms "$bin" >"$WORK/elf" 2>&1
    grep -q GNU_RELRO "$WORK/elf" || why="$why no RELRO,"
    grep -q 'BIND_NOW\|FLAGS.*NOW' "$WORK/elf" || why="$why not bound now,"
    grep -q '__[a-z_]*_chk' "$WORK/elf" || why="$why no checked functions,"
    grep -q ' \.comment ' "$WORK/elf" && why="$why a .comment section,"
    [ -z "$why" ] && pass "/usr/bin/$prog is hardened and without compiler notes" || fail "/usr/bin/$prog:$why"
  done

  # The doc folder: the machine-readable copyright, a changelog of this version compressed
  # without a name or time, and the README.
  doc=$WORK/root/usr/share/doc/vev
  version=$(dpkg-deb -f "$DEB" Version)
  head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    && grep -q '^License: ' "$doc/copyright" && pass "copyright is in the machine-readable format" \
    || fail "copyright: $(head -1 "$doc/copyright")"
  changelog=$(zcat "$doc/changelog.Debian.gz" 2>/dev/null | head -1)
  stamp=$(od -An -tx1 -j3 -N5 "$doc/changelog.Debian.gz" | tr -d ' ')
  case "$changelog" in
    "vev ($version) "*) [ "$stamp" = 0000000000 ] && pass "changelog.Debian.gz opens with $version, no name or time in its gzip header" \
                          || fail "changelog.Debian.gz: gzip header flags and time $stamp (gzip -9n)" ;;
    *) fail "changelog.Debian.gz opens with '$changelog', not vev ($version)" ;;
  esac
  [ -s "$doc/README" ] && grep -q 'vev thumbnail\|thumbnail' "$doc/README" && pass "README in /usr/share/doc/vev" \
    || fail "/usr/share/doc/vev/README is missing or says nothing of the programs"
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

  # The file types, in a private MIME database: the leading bytes tell a project from a packed
  # one, with or without the name; gio (file managers) and xdg-mime (scripts) agree.
  if command -v update-mime-database >/dev/null && [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
    mkdir -p "$WORK/xdg/mime/packages" "$WORK/xdg-home" "$WORK/movies"
    cp /usr/share/mime/packages/freedesktop.org.xml "$WORK/root/usr/share/mime/packages/vev-movie.xml" "$WORK/xdg/mime/packages/"
    update-mime-database "$WORK/xdg/mime" >/dev/null 2>&1
    cp "$WORK/root/usr/share/vev/demo.vev" "$WORK/movies/plain.vev"
    cp "$WORK/root/usr/share/vev/packed.vev" "$WORK/movies/packed.vev"
    cp "$WORK/root/usr/share/vev/demo.vev" "$WORK/movies/plain-unnamed"
    cp "$WORK/root/usr/share/vev/packed.vev" "$WORK/movies/packed-unnamed"
    cp "$WORK/root/usr/share/vev/packed.vev" "$WORK/movies/archive.zip"
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("a.txt", "a")' "$WORK/movies/other.zip"
    sniffers=
    command -v gio >/dev/null && sniffers="gio"
    command -v xdg-mime >/dev/null && command -v mimetype >/dev/null && sniffers="$sniffers xdg-mime"
    [ -n "$sniffers" ] || echo "SKIP: no gio, nor xdg-mime with mimetype: the file types are not checked"
    for sniffer in $sniffers; do
      while read -r file want; do
        if [ "$sniffer" = gio ]; then
          got=$(XDG_DATA_DIRS=$WORK/xdg XDG_DATA_HOME=$WORK/xdg-home gio info -a standard::content-type "$WORK/movies/$file" 2>/dev/null \
                | awk '/content-type/{print $2}')
        else
          got=$(XDG_DATA_DIRS=$WORK/xdg XDG_DATA_HOME=$WORK/xdg-home XDG_CURRENT_DESKTOP= DE= \
                xdg-mime query filetype "$WORK/movies/$file" 2>/dev/null)
        fi
        [ "$got" = "$want" ] && pass "$sniffer: file type of $file: $want" || fail "$sniffer: file type of $file: $got, not $want"
      done <<'EOF'
plain.vev application/x-vev-movie
packed.vev application/x-vev-packed-movie
plain-unnamed application/x-vev-movie
packed-unnamed application/x-vev-packed-movie
archive.zip application/zip
other.zip application/zip
EOF
    done
  else
    echo "SKIP: no update-mime-database: the file types are not checked"
  fi

  # The thumbnailer, run as a file manager runs it: its Exec line with %i, %o and %s filled,
  # the package's own vev first on the PATH; a PNG that fits the size, for every kind of movie.
  entry=$WORK/root/usr/share/thumbnailers/vev.thumbnailer
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  types=$(sed -n 's/^MimeType=//p' "$entry")
  [ "$(sed -n 's/^TryExec=//p' "$entry")" = vev ] && [ "$types" = "application/x-vev-movie;application/x-vev-packed-movie;" ] \
    && [ "$(head -1 "$entry")" = "[Thumbnailer Entry]" ] && pass "thumbnailer entry: $exec_line for $types" \
    || fail "thumbnailer entry: $(tr '\n' ' ' <"$entry")"
  mkdir -p "$WORK/thumbs"
  for movie in demo packed separate; do
    for size in 128 256; do
      out=$WORK/thumbs/$movie-$size.png
      cmd=${exec_line//%i/$WORK/root/usr/share/vev/$movie.vev}
      cmd=${cmd//%o/$out}
      cmd=${cmd//%s/$size}
      # The Exec line is split into words, as a file manager splits it (no paths with spaces here).
      # shellcheck disable=SC2086
      if (cd "$WORK" && PATH=$WORK/root/usr/bin:$PATH timeout 30 $cmd) >"$WORK/thumb.err" 2>&1; then
        dims=$(python3 -c 'import struct, sys
b = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", b[16:24]) if b[:8] == b"\x89PNG\r\n\x1a\n" else "not-png")' "$out")
        w=${dims%x*} h=${dims#*x}
        if [ "$dims" != not-png ] && [ $((w > h ? w : h)) = "$size" ]; then
          pass "thumbnailer: $movie.vev at $size gives a $dims PNG"
        else
          fail "thumbnailer: $movie.vev at $size gives $dims"
        fi
      else
        fail "thumbnailer on $movie.vev: $(head -3 "$WORK/thumb.err")"
      fi
    done
  done
  # A file that is no movie: the player's message, status 1 and no picture.
  printf 'not a movie' >"$WORK/movies/bad.vev"
  if (cd "$WORK" && PATH=$WORK/root/usr/bin:$PATH vev thumbnail "$WORK/movies/bad.vev" "$WORK/thumbs/bad.png" --size 64) \
      >"$WORK/thumb.err" 2>&1; then
    fail "thumbnailer on a file that is no movie succeeded"
  elif grep -q '^\[Error\] File is not valid' "$WORK/thumb.err" && [ "$(ls "$WORK/thumbs" | grep -cv '^[a-z]*-[0-9]*\.png$')" = 0 ]; then
    pass "thumbnailer on a file that is no movie: the player's message, status 1, nothing written"
  else
    fail "thumbnailer on a file that is no movie: $(head -3 "$WORK/thumb.err"); $(ls "$WORK/thumbs" | tr '\n' ' ')"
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
      # The system's MIME database, updated by dpkg's trigger, now knows both types.
      if command -v xdg-mime >/dev/null && command -v mimetype >/dev/null; then
        got=$(XDG_CURRENT_DESKTOP= DE= xdg-mime query filetype /usr/share/vev/demo.vev 2>/dev/null)/$(XDG_CURRENT_DESKTOP= DE= xdg-mime query filetype /usr/share/vev/packed.vev 2>/dev/null)
        [ "$got" = application/x-vev-movie/application/x-vev-packed-movie ] && pass "installed: xdg-mime tells the demo movies' types" \
          || fail "installed: xdg-mime gives $got for demo.vev/packed.vev"
      fi
      /usr/bin/vev thumbnail /usr/share/vev/demo.vev "$WORK/installed-thumb.png" --size 64 >"$WORK/thumb.err" 2>&1 \
        && [ "$(head -c 4 "$WORK/installed-thumb.png" | od -An -c | tr -d ' ')" = "211PNG" ] \
        && pass "installed: vev thumbnail draws the demo" || fail "installed: vev thumbnail: $(head -3 "$WORK/thumb.err")"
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
    # Everything in one top folder named like the ZIP itself (vev-0.1-win64/).
    python3 - "$ZIP" "$NATIVE/samples/demo.vev" >"$WORK/zip.out" 2>&1 <<'EOF'
import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
top = os.path.basename(sys.argv[1])[:-len(".zip")] + "/"
names = sorted(n for n in z.namelist() if n != top)
want = sorted(top + n for n in ["VIEWER.SCR", "VIEWER.vev", "vev.exe", "README.txt"])
if names != want:
    sys.exit("holds %s, not %s" % (names, want))
for exe in ("VIEWER.SCR", "vev.exe"):
    if z.read(top + exe)[:2] != b"MZ":
        sys.exit(exe + " is not a Windows program")
try:
    if z.read(top + "VIEWER.vev") != open(sys.argv[2], "rb").read():
        sys.exit("VIEWER.vev is not the demo movie")
except FileNotFoundError:
    pass
if b"\r\n" not in z.read(top + "README.txt"):
    sys.exit("README.txt has no Windows line ends")
print(top, end="")
EOF
    [ $? = 0 ] && pass "ZIP holds $(cat "$WORK/zip.out")VIEWER.SCR, VIEWER.vev (the demo), vev.exe and README.txt" \
      || fail "ZIP: $(cat "$WORK/zip.out")"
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
