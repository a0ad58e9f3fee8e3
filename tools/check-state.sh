#!/bin/bash
# Lists the writable data (nm types b, B, d, D) that the libraries under src/ define, leaving out
# what the compiler makes (guard variables, vtables, typeinfo, its local labels), and fails when
# there are more than the budget: a run's state lives in its run object, a back end's in its host.
# usage: tools/check-state.sh [BUILD_DIR] [BUDGET]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/default}
BUDGET=${2:-30}
mapfile -t libs < <(find "$BUILD/src" -name '*.a' | sort)
[ ${#libs[@]} -gt 0 ] || { echo "check-state: no libraries under $BUILD/src (build first)" >&2; exit 1; }
list=$(for lib in "${libs[@]}"; do
  nm -C --defined-only "$lib" 2>/dev/null | awk -v lib="${lib#"$BUILD"/}" '
    $2 ~ /^[bBdD]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print lib ": " $0 }'
done | grep -v -E 'guard variable|vtable for|typeinfo|__|\.L' || true)
count=$(printf '%s' "$list" | grep -c . || true)
printf '%s\n' "$list"
if [ "$count" -gt "$BUDGET" ]; then
  echo "check-state: $count writable data symbols (at most $BUDGET)" >&2
  exit 1
fi
echo "check-state: $count writable data symbols (at most $BUDGET)"
