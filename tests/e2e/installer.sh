#!/usr/bin/env bash
# End to end for the Windows installer under Wine and Xvfb, in one Wine prefix of its own:
#   - silent install: the files (the saver and its movie in the system folder and the program
#     folder, vev.exe, README, uninstaller), the uninstall key (name, version, publisher, icon,
#     size), the Start-menu shortcuts, and the current screen saver left as it was; the installed
#     saver, started from either folder, shows what `vev render` shows; vev.exe runs;
#   - silent uninstall: everything goes, and after a restart of the prefix (the uninstaller's own
#     temporary copy goes then) the files and the keys it touched are as before the install;
#   - /CURRENT: the saver becomes the current one; uninstalling puts back the previous saver and
#     ScreenSaveActive, or their absence (also after installing twice), and leaves a saver chosen
#     since alone;
#   - the pages: the component labels fit and each has a description; ticking the choice with the
#     keyboard makes it the current saver; the uninstaller's pages undo it all.
#
# usage: tests/e2e/installer.sh [--setup SETUP.exe] [--mingw DIR] [--vev vev] [--samples DIR]
# Defaults: the installer of build/mingw64 (made with its windows_installer target when missing),
# build/default/apps/vev/vev, build/default/samples. A 32-bit installer (--mingw build/mingw32)
# needs Wine's 32-bit loader (wine32) and is skipped without it.
# Exits 0 when every check passed (or, saying SKIP, when Wine, Xvfb or a build is missing), 1 on a failure.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
MINGW=$ROOT/build/mingw64
SETUP=
VEV=$ROOT/build/default/apps/vev/vev
SAMPLES=$ROOT/build/default/samples
FRAME=12
while [ $# -gt 0 ]; do
  case "$1" in
    --setup) SETUP=$2; shift 2 ;;
    --mingw) MINGW=$2; shift 2 ;;
    --vev) VEV=$2; shift 2 ;;
    --samples) SAMPLES=$2; shift 2 ;;
    *) echo "usage: $0 [--setup SETUP.exe] [--mingw DIR] [--vev vev] [--samples DIR]" >&2; exit 2 ;;
  esac
done

skip() { echo "installer.sh: SKIP: $*"; exit 0; }
for tool in wine wineserver Xvfb xdotool import convert python3 timeout; do
  command -v $tool >/dev/null 2>&1 || skip "$tool is not installed (tools/install-deps.sh)"
done
[ -x "$VEV" ] || skip "no $VEV (cmake --preset default && cmake --build build/default)"
[ -f "$SAMPLES/demo.vev" ] || skip "no $SAMPLES/demo.vev (the samples target)"
if [ -z "$SETUP" ]; then
  [ -f "$MINGW/CMakeCache.txt" ] || skip "no $MINGW (cmake --preset mingw64 && cmake --build build/mingw64)"
  command -v makensis >/dev/null 2>&1 || skip "makensis is not installed (tools/install-deps.sh)"
  cmake --build "$MINGW" --target windows_installer >/dev/null || { echo "FAIL: the windows_installer target"; exit 1; }
  SETUP=$(ls -t "$MINGW"/packages/vev-*-setup.exe 2>/dev/null | head -1)
fi
[ -f "$SETUP" ] || skip "no installer $SETUP"
VERSION=$(basename "$SETUP" | sed -n 's/^vev-\(.*\)-win\(32\|64\)-setup\.exe$/\1/p')
SETUP_NAME_BITS=$(basename "$SETUP" | sed -n 's/^vev-.*-win\(32\|64\)-setup\.exe$/\1/p')
# Debian's wine runs 32-bit programs only with its 32-bit loader (package wine32).
[ "$SETUP_NAME_BITS" = 32 ] && [ ! -x /usr/lib/wine/wine ] && skip "$SETUP is 32-bit and this Wine has no 32-bit loader (wine32)"
MOVIE=$SAMPLES/demo.vev
[ -n "$VERSION" ] || { echo "FAIL: no version in the installer's name $SETUP"; exit 1; }

. "$ROOT/tests/e2e/wine_common.sh"
wine_prelude installer
# A copy, which a build made meanwhile cannot change under the suite.
cp "$SETUP" "$T/setup.exe" && SETUP=$T/setup.exe || { echo "FAIL: cannot copy $SETUP"; exit 1; }
check() {  # description command...: passes when the command succeeds
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

C=$WINEPREFIX/drive_c
# A 32-bit installer (the mingw32 build's) puts the saver in the 32-bit system folder, the
# program folder for 32-bit programs and the registry's 32-bit view.
if [ "$SETUP_NAME_BITS" = 32 ]; then
  SYS=$C/windows/syswow64
  PROG="$C/Program Files (x86)/Vev"
  W_PROG='C:\Program Files (x86)\Vev'
  W_SAVER='C:\windows\SysWOW64\VIEWER.SCR'
  UNINST='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Vev'
else
  SYS=$C/windows/system32
  PROG="$C/Program Files/Vev"
  W_PROG='C:\Program Files\Vev'
  W_SAVER='C:\windows\system32\VIEWER.SCR'
  UNINST='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vev'
fi
MENU="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Vev Movie Screen Saver"
DESKTOP='HKCU\Control Panel\Desktop'

# wine reg, tried again when Wine could not start it (it says so on standard output, seen now and
# then right after a restart of the prefix).
wreg() {  # reg arguments...
  local out rc
  for _ in 1 2 3; do
    out=$(timeout 60 wine reg "$@" 2>/dev/null)
    rc=$?
    case "$out" in *"could not be started"* | *"ShellExecuteEx failed"*) sleep 1 ;; *) break ;; esac
  done
  printf '%s\n' "$out" | tr -d '\r'
  return $rc
}
# One value of a key, or nothing (and status 1) where there is none.
reg_value() {  # key name
  wreg query "$1" /v "$2" |
    awk -v n="$2" 'tolower($1) == tolower(n) { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; found = 1 }
                   END { exit !found }'
}
reg_set() { wreg add "$DESKTOP" /v "$1" /t REG_SZ /d "$2" /f >/dev/null; }
reg_delete() { wreg delete "$DESKTOP" /v "$1" /f >/dev/null; }

# What an install may touch, as it stands: the files of the drive (temporary files included) and
# the keys of the current saver and of the installed programs.
snapshot() {  # out
  (cd "$C" && find . -path ./windows/Installer -prune -o -print | LC_ALL=C sort) >"$1.files"
  wreg query "$DESKTOP" | LC_ALL=C sort >"$1.desktop"
  { wreg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s
    wreg query 'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall' /s; } >"$1.uninstall"
}
same_as_before() {  # label snapshot
  snapshot "$T/after"
  local part ok=0
  for part in files desktop uninstall; do
    if ! cmp -s "$2.$part" "$T/after.$part"; then
      fail "$1: the $part differ from before the install:"
      diff "$2.$part" "$T/after.$part" | sed -n '2,12p'
      ok=1
    fi
  done
  [ $ok -eq 0 ] && pass "$1: the files, the current saver and the programs' keys are as before the install"
}

# Runs the installer or the uninstaller and waits for every process it started.
run_wine() {  # program args...
  timeout 120 wine "$@" >/dev/null 2>&1
  local rc=$?
  timeout 120 wineserver -w
  return $rc
}
uninstall() {  # label
  run_wine "$W_PROG\\Uninstall.exe" /S || fail "$1: Uninstall.exe /S ended with $?"
}
restart() { timeout 120 wineboot -r >/dev/null 2>&1; timeout 120 wineserver -w; }

echo "== Wine prefix"
start_x 24 || exit 1
timeout 120 wineboot -i >/dev/null 2>&1 || { echo "FAIL: wineboot"; exit 1; }
timeout 120 wineserver -w
snapshot "$T/before"
"$VEV" render "$MOVIE" --size 1024x768 --depth 32 --frames $FRAME --out "$T/render" >/dev/null 2>"$T/render.err" ||
  fail "vev render: $(cat "$T/render.err")"
REF=$T/render/$(printf 'frame-%06d.png' $FRAME)

cat >"$T/same.py" <<'PY'
import subprocess, sys
def load(path):
    return subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
sys.exit(0 if load(sys.argv[1]) == load(sys.argv[2]) else 1)
PY

saver_frame() {  # label windows-path-of-the-saver
  local run=$T/run
  rm -rf "$run" && mkdir -p "$run"
  (cd "$run" && VEV_DUMP_FRAME=$FRAME VEV_DUMP_PATH=frame.bmp timeout 90 wine "$2" /s >/dev/null 2>&1)
  if [ ! -f "$run/frame.bmp" ]; then
    fail "$1: no frame $FRAME was written"
  else
    check "$1: frame $FRAME equals vev render" python3 "$T/same.py" "$REF" "$run/frame.bmp"
  fi
}

installed_files() {  # label
  local f ok=0
  for f in "$SYS/VIEWER.SCR" "$SYS/VIEWER.vev" "$PROG/VIEWER.SCR" "$PROG/VIEWER.vev" "$PROG/vev.exe" \
    "$PROG/README.txt" "$PROG/Uninstall.exe"; do
    [ -f "$f" ] || { fail "$1: ${f#"$C"/} is missing"; ok=1; }
  done
  cmp -s "$SYS/VIEWER.vev" "$MOVIE" && cmp -s "$PROG/VIEWER.vev" "$MOVIE" || { fail "$1: VIEWER.vev is not the sample movie"; ok=1; }
  cmp -s "$SYS/VIEWER.SCR" "$PROG/VIEWER.SCR" || { fail "$1: the two VIEWER.SCR differ"; ok=1; }
  for f in "Screen saver settings" "Read me" "Uninstall"; do
    [ -s "$MENU/$f.lnk" ] || { fail "$1: no Start-menu shortcut $f.lnk"; ok=1; }
  done
  [ $ok -eq 0 ] && pass "$1: the saver, its movie, vev.exe, README, uninstaller and Start-menu shortcuts are installed"
}

uninstall_key() {  # label
  local v ok=0 kb
  [ "$(reg_value "$UNINST" DisplayName)" = "Vev Movie Screen Saver" ] || { fail "$1: DisplayName"; ok=1; }
  [ "$(reg_value "$UNINST" DisplayVersion)" = "$VERSION" ] || { fail "$1: DisplayVersion is not $VERSION"; ok=1; }
  [ -n "$(reg_value "$UNINST" Publisher)" ] || { fail "$1: no Publisher"; ok=1; }
  [ "$(reg_value "$UNINST" DisplayIcon)" = "$W_PROG\\VIEWER.SCR,0" ] || { fail "$1: DisplayIcon is $(reg_value "$UNINST" DisplayIcon)"; ok=1; }
  [ "$(reg_value "$UNINST" UninstallString)" = "\"$W_PROG\\Uninstall.exe\"" ] || { fail "$1: UninstallString"; ok=1; }
  # The size in KiB: the program folder and the two files in the system folder, within 10%.
  v=$(reg_value "$UNINST" EstimatedSize)
  kb=$(( ($(du -sb "$PROG" 2>/dev/null | cut -f1) + $(stat -c %s "$SYS/VIEWER.SCR" "$SYS/VIEWER.vev" 2>/dev/null |
    paste -sd+ -) + 0) / 1024 ))
  python3 -c "import sys; v=int('${v:-0}', 0); sys.exit(0 if abs(v - $kb) <= $kb / 10 else 1)" ||
    { fail "$1: EstimatedSize ${v:-none}, the files hold $kb KiB"; ok=1; }
  [ $ok -eq 0 ] && pass "$1: the uninstall key names the program, version $VERSION, its publisher, icon and size"
}

echo "== silent install"
run_wine "$SETUP" /S || fail "setup /S ended with $?"
installed_files "silent"
uninstall_key "silent"
wreg query "$DESKTOP" | LC_ALL=C sort >"$T/silent.desktop"
check "silent: the current screen saver and ScreenSaveActive are left as they were" \
  cmp -s "$T/before.desktop" "$T/silent.desktop"
saver_frame "the saver in the system folder" "$W_SAVER"
saver_frame "the saver in the program folder" "$W_PROG\\VIEWER.SCR"
check "vev.exe reads the installed movie" \
  bash -c "cd '$T' && timeout 60 wine '$W_PROG\\vev.exe' info '$W_PROG\\VIEWER.vev' 2>/dev/null | grep -q actors"

echo "== silent uninstall"
uninstall "silent"
[ ! -e "$PROG" ] && [ ! -e "$MENU" ] && [ ! -e "$SYS/VIEWER.SCR" ] && [ ! -e "$SYS/VIEWER.vev" ] &&
  ! reg_value "$UNINST" DisplayName >/dev/null && pass "silent: uninstalled, before any restart" ||
  fail "silent: something is left right after the uninstall"
restart
same_as_before "silent" "$T/before"

echo "== /CURRENT, no saver before"
run_wine "$SETUP" /S /CURRENT || fail "setup /S /CURRENT ended with $?"
check "/CURRENT: SCRNSAVE.EXE names the installed saver" \
  test "$(reg_value "$DESKTOP" SCRNSAVE.EXE)" = "$W_SAVER"
check "/CURRENT: ScreenSaveActive is 1" test "$(reg_value "$DESKTOP" ScreenSaveActive)" = 1
uninstall "/CURRENT"
restart
same_as_before "/CURRENT, none before" "$T/before"

echo "== /CURRENT over another saver"
reg_set SCRNSAVE.EXE 'C:\windows\system32\other.scr'
reg_set ScreenSaveActive 0
snapshot "$T/other"
run_wine "$SETUP" /S /CURRENT || fail "setup /S /CURRENT ended with $?"
check "/CURRENT over another: SCRNSAVE.EXE names the installed saver" \
  test "$(reg_value "$DESKTOP" SCRNSAVE.EXE)" = "$W_SAVER"
check "/CURRENT over another: ScreenSaveActive is 1" test "$(reg_value "$DESKTOP" ScreenSaveActive)" = 1
# Installed again the same way: what comes back on uninstall is still the saver before the first.
run_wine "$SETUP" /S /CURRENT || fail "setup /S /CURRENT, again, ended with $?"
uninstall "/CURRENT over another"
restart
same_as_before "/CURRENT over another: the previous saver and ScreenSaveActive 0 are back" "$T/other"

echo "== /CURRENT, then the user chooses another saver"
run_wine "$SETUP" /S /CURRENT || fail "setup /S /CURRENT ended with $?"
reg_set SCRNSAVE.EXE 'C:\windows\system32\chosen.scr'
uninstall "chosen since"
check "chosen since: the uninstall leaves the user's choice" \
  test "$(reg_value "$DESKTOP" SCRNSAVE.EXE)" = 'C:\windows\system32\chosen.scr'
check "chosen since: ScreenSaveActive stays 1" test "$(reg_value "$DESKTOP" ScreenSaveActive)" = 1
reg_delete SCRNSAVE.EXE
reg_delete ScreenSaveActive
restart
same_as_before "chosen since, its values removed by hand" "$T/before"

# ---------------------------------------------------------------- the pages, driven by keys
wait_window() {  # name-pattern seconds: prints the window id
  local w
  for _ in $(seq $(($2 * 5))); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
# Presses keys in a window and waits until it shows something else (a machine under load may
# take a while to turn a page); the new picture goes to OUT.
press() {  # window out keys...
  local w=$1 out=$2; shift 2
  import -window "$w" "$T/prev.ppm" 2>/dev/null
  xdotool windowfocus "$w" 2>/dev/null
  sleep 0.2
  xdotool key "$@"
  for _ in $(seq 50); do
    sleep 0.2
    import -window "$w" "$out" 2>/dev/null
    cmp -s "$T/prev.ppm" "$out" || { sleep 0.5; import -window "$w" "$out" 2>/dev/null; return 0; }
  done
  return 1
}
# Presses Return in the last page until its program has gone.
close_window() {  # window
  for _ in $(seq 20); do
    xdotool search --onlyvisible --name "." 2>/dev/null | grep -qx "$1" || return 0
    xdotool windowfocus "$1" 2>/dev/null
    xdotool key Return 2>/dev/null
    sleep 1
  done
  return 1
}

# On the components page: the tree of components is the white box below the banner; its labels
# must end short of its right edge, and the description box below it must hold text.
cat >"$T/page.py" <<'PY'
import hashlib, subprocess, sys
data = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
_, size, _, p = data.split(b"\n", 3)
w, h = map(int, size.split())
px = lambda x, y: p[3 * (y * w + x):3 * (y * w + x) + 3]
dark = lambda x, y: sum(px(x, y)) < 250
white = [(x, y) for y in range(h // 3, h - 50) for x in range(w) if px(x, y) == b"\xff\xff\xff"]
if not white:
    print("no list of components"); sys.exit(1)
x0, x1 = min(x for x, _ in white), max(x for x, _ in white)
y0, y1 = min(y for _, y in white), max(y for _, y in white)
text = [x for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if dark(x, y)]
right = max(text) if text else None
# The description's text lies below its frame's caption.
desc = sum(1 for y in range(y1 + 20, h - 50) for x in range(x0, x1 + 1) if dark(x, y))
print(f"list {x1 - x0 + 1}x{y1 - y0 + 1}, labels end at {right - x0 if right else None}, description {desc} dark pixels")
region = b"".join(px(x, y) for y in range(y1 + 20, h - 50) for x in range(x0, x1 + 1))
open(sys.argv[1] + ".desc", "w").write(hashlib.sha1(region).hexdigest() + "\n")
sys.exit(0 if right is not None and right < x1 - 10 and desc > 100 else 1)
PY

page_check() {  # label screenshot
  local out
  if out=$(python3 "$T/page.py" "$2"); then pass "$1: $out"; else fail "$1: $out"; fi
}

echo "== the pages: install with the choice ticked"
timeout 120 wine "$SETUP" >/dev/null 2>&1 &
SETUP_PID=$!
if W=$(wait_window 'Setup' 30); then
  sleep 1
  # The pointer away from the list: a component under it would show its description instead.
  xdotool mousemove 0 0
  press "$W" "$T/components2.ppm" Down space  # the list has the focus: the second component, ticked
  page_check "components page, second component" "$T/components2.ppm"
  press "$W" "$T/components1.ppm" Up
  page_check "components page, first component" "$T/components1.ppm"
  [ "$(tail -1 "$T/components1.ppm.desc")" != "$(tail -1 "$T/components2.ppm.desc")" ] ||
    fail "components page: both components show the same description"
  press "$W" "$T/folder.ppm" Tab Return || fail "pages: Next did not turn the page"
  press "$W" "$T/progress.ppm" Return || fail "pages: Install did not turn the page"
  for _ in $(seq 100); do [ -f "$PROG/Uninstall.exe" ] && reg_value "$UNINST" EstimatedSize >/dev/null && break; sleep 0.3; done
  close_window "$W" || fail "pages: the installer did not close"
  for _ in $(seq 50); do kill -0 $SETUP_PID 2>/dev/null || break; sleep 0.2; done
  kill -0 $SETUP_PID 2>/dev/null && kill $SETUP_PID 2>/dev/null
  timeout 60 wineserver -w
  installed_files "pages"
  check "pages: the ticked choice made it the current saver" \
    test "$(reg_value "$DESKTOP" SCRNSAVE.EXE)" = "$W_SAVER"

  echo "== the pages: uninstall"
  timeout 120 wine "$W_PROG\\Uninstall.exe" >/dev/null 2>&1 &
  if U=$(wait_window 'Uninstall' 30); then
    sleep 1
    press "$U" "$T/uninstalling.ppm" Return || fail "pages: Uninstall did not turn the page"
    for _ in $(seq 100); do [ ! -e "$PROG" ] && break; sleep 0.3; done
    close_window "$U" || fail "pages: the uninstaller did not close"
    timeout 60 wineserver -w
    restart
    same_as_before "pages" "$T/before"
  else
    fail "pages: no uninstaller window"
  fi
else
  fail "pages: no installer window"
  kill $SETUP_PID 2>/dev/null
fi

if [ $FAILS -eq 0 ]; then echo "installer e2e: all checks passed"; exit 0; fi
echo "installer e2e: $FAILS check(s) failed"; exit 1
