#!/bin/bash
# The README's pictures are what tools/gallery.sh makes from the samples: the script is run again
# into a temporary folder, and every committed picture must be there byte for byte, with nothing
# missing or left over on either side, each within its size budget.
#
# usage: tests/e2e/gallery.sh [BUILD_DIR]   (default build/default)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
BUILD=${1:-build/default}
MEDIA=docs/media
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail=0
bad() { echo "FAIL: $*"; fail=1; }

if ! bash tools/gallery.sh "$BUILD" --out "$WORK/media" >"$WORK/log" 2>&1; then
  cat "$WORK/log"
  echo "gallery.sh: tools/gallery.sh did not run" >&2
  exit 1
fi

# Bytes: the opening picture may be larger than a gallery cell.
budget() { case $1 in demo.gif) echo 300000 ;; *) echo 100000 ;; esac; }

checked=0
for made in "$WORK"/media/*; do
  name=$(basename "$made")
  checked=$((checked + 1))
  if [ ! -f "$MEDIA/$name" ]; then
    bad "$name is made by tools/gallery.sh but not committed under $MEDIA"
  elif ! cmp -s "$made" "$MEDIA/$name"; then
    bad "$MEDIA/$name is stale: run tools/gallery.sh $BUILD and commit the result"
  fi
  size=$(stat -c %s "$made")
  [ "$size" -le "$(budget "$name")" ] || bad "$name is $size bytes, over its budget of $(budget "$name")"
done
for kept in "$MEDIA"/*.gif; do
  [ -f "$WORK/media/$(basename "$kept")" ] || bad "$kept is no longer made by tools/gallery.sh"
done
[ "$checked" -ge 8 ] || bad "tools/gallery.sh made only $checked pictures"

# Every picture the README shows is one of them.
while read -r shown; do
  [ -f "$shown" ] || bad "README.md shows $shown, which does not exist"
done < <(grep -oE 'docs/media/[A-Za-z0-9_-]+\.(gif|png)' README.md | sort -u)

if [ "$fail" != 0 ]; then echo "gallery.sh: the README's pictures are not what tools/gallery.sh makes" >&2; exit 1; fi
echo "gallery.sh: all passed ($checked pictures)"
