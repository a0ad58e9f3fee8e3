#!/bin/bash
# The golden frames: every sample movie at 1024x768, at depths 8 and 32, rendered headless for
# 300 frames. The pixels of frames 1, 60 and 300 and the sound log are hashed and compared with
# tests/e2e/golden.txt. A difference is a change in what the player shows or plays.
#
# usage: tests/e2e/golden.sh [BUILD_DIR] [--update]   (--update rewrites the table)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=build/default
UPDATE=0
for a in "$@"; do
  case $a in
    --update) UPDATE=1 ;;
    *) BUILD=$a ;;
  esac
done
case $BUILD in /*) ;; *) BUILD=$PWD/$BUILD ;; esac
VEV=$BUILD/apps/vev/vev
SAMPLES=$BUILD/samples
TABLE=$PWD/tests/e2e/golden.txt
[ -x "$VEV" ] || { echo "golden.sh: no vev in $BUILD (build it first)" >&2; exit 1; }
[ -f "$SAMPLES/demo.vev" ] || { echo "golden.sh: no sample movies in $SAMPLES" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TMPDIR=$WORK/tmp XDG_CONFIG_HOME=$WORK/config
mkdir -p "$TMPDIR"
# A private copy of the samples: a packed movie unpacks beside itself, and other suites may be
# playing the build's copies at the same time.
cp -r "$SAMPLES" "$WORK/samples"
SAMPLES=$WORK/samples

# One run: NAME DEPTH. Frames go to their own folder; the three kept frames are hashed.
run_one() {
  local movie=$1 depth=$2 name out
  name=$(basename "$movie" .vev)
  out=$WORK/$name-$depth
  mkdir -p "$out"
  # Frame 1 from a one-frame run (the same frame as the long run's first), 60 and 300 from
  # every 60th frame of the 300-frame run, which also logs the sounds.
  if ! timeout 120 "$VEV" render "$movie" --size 1024x768 --depth "$depth" --frames 1 --clock 1234567 \
       --out "$out" >/dev/null 2>"$out/stderr1" ||
     ! timeout 300 "$VEV" render "$movie" --size 1024x768 --depth "$depth" --frames 300 --every 60 \
       --clock 1234567 --out "$out" --sound-log "$out/sounds.log" >"$out/stdout" 2>"$out/stderr"; then
    echo "$name $depth run-failed"
    return
  fi
  for n in 000001 000060 000300; do
    printf '%s %s frame-%s %s\n' "$name" "$depth" "$n" \
      "$( (python3 tests/e2e/pixels.py "$out/frame-$n.png" 2>/dev/null || echo missing) | cut -d' ' -f1)"
  done
  printf '%s %s sounds %s\n' "$name" "$depth" "$(sha256sum <"$out/sounds.log" | cut -d' ' -f1)"
  printf '%s %s messages %s\n' "$name" "$depth" "$(sha256sum <"$out/stderr" | cut -d' ' -f1)"
  rm -f "$out"/frame-*.png
}
export -f run_one
export VEV WORK

# The depths of one movie run one after the other: a packed movie unpacks beside itself.
ls "$SAMPLES"/*.vev | sort |
  xargs -P "$(nproc)" -n 1 bash -c 'run_one "$0" 8; run_one "$0" 32' | sort >"$WORK/now.txt"

if [ $UPDATE = 1 ]; then
  { echo "# sample depth what sha256 (tests/e2e/golden.sh --update rewrites this table)"
    cat "$WORK/now.txt"; } >"$TABLE"
  echo "golden.sh: wrote $(wc -l <"$WORK/now.txt") rows to $TABLE"
  exit 0
fi
if diff <(grep -v '^#' "$TABLE") "$WORK/now.txt" >"$WORK/diff"; then
  echo "ok: $(wc -l <"$WORK/now.txt") golden hashes match"
else
  echo "FAIL: the golden frames changed (< table, > now):" >&2
  cat "$WORK/diff" >&2
  exit 1
fi
