#!/bin/sh
# Runs every built fuzzer for a short, bounded time and fails on any finding.
#   tests/fuzz/smoke.sh BUILD_DIR [SECONDS]      (VEV_FUZZ_ONLY="a b": just those fuzzers)
# Seeds come from tests/fuzz/corpus/<name>/ and BUILD_DIR/corpus/<name>/ when those folders
# exist; new inputs go to a scratch folder inside BUILD_DIR, never into the source tree.
# -close_fd_mask=2 silences the harnesses' own standard error (message boxes of refused
# input) while libFuzzer's and the sanitizers' reports still reach the log.
set -eu
build=${1:?usage: smoke.sh BUILD_DIR [SECONDS]}
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
list="$build/fuzzers.txt"
if [ ! -f "$list" ]; then
  echo "smoke.sh: $list not found (configure with the fuzz preset and build first)" >&2
  exit 2
fi
status=0
ran=0
for name in ${VEV_FUZZ_ONLY:-$(cat "$list")}; do
  exe=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$exe" ]; then
    echo "smoke.sh: $name is listed but not built" >&2
    status=1
    continue
  fi
  work="$build/fuzz-smoke/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds=""
  if [ -d "$here/corpus/$name" ]; then seeds="$here/corpus/$name"; fi
  if [ -d "$build/corpus/$name" ]; then seeds="$seeds $build/corpus/$name"; fi
  echo "== $name (${seconds}s)"
  # shellcheck disable=SC2086
  if ! "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 -close_fd_mask=2 \
      -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" $seeds \
      > "$work/log.txt" 2>&1; then
    echo "smoke.sh: $name found a problem; see $work/log.txt and $work/artifacts/" >&2
    tail -n 40 "$work/log.txt" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$work/log.txt" || true
  fi
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "smoke.sh: no fuzzers built" >&2
  exit 2
fi
exit $status
