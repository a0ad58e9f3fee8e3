#!/bin/bash
# Long fuzzing run: every built harness side by side on a shared number of cores.
#
#   tools/fuzz-long.sh [--build] [BUILD_DIR [SECONDS [CORES]]]
#
#   BUILD_DIR  a build configured with the fuzz preset (default build/fuzz)
#   SECONDS    fuzzing time per harness (default 600)
#   CORES      cores shared by all harnesses together (default: all, from nproc)
#   --build    configure (fuzz preset) and build BUILD_DIR first; otherwise nothing is built
#
#   VEV_FUZZ_ONLY="fuzz_bmp fuzz_zip"   run just those harnesses
#   VEV_FUZZ_SLOW=3                     seconds after which an input is kept as a slow unit
#   VEV_FUZZ_FRESH=1                    start from the seeds only, dropping the scratch corpus
#
# The harnesses come from BUILD_DIR/fuzzers.txt. When there are at least as many cores as
# harnesses all run at once, the cores split between them (libFuzzer -fork=N, so that a crash,
# timeout or out-of-memory ends one job, not the run); with fewer cores they run in waves of one
# core each. -timeout and -rss_limit_mb are the values tests/fuzz/smoke.sh gives CI: keep the two
# scripts in step, so that what a long run calls slow or too big is what CI calls so.
#
# Seeds come from tests/fuzz/corpus/<name>/ and BUILD_DIR/corpus/<name>/. Everything written
# stays under BUILD_DIR/fuzz-long/<name>/: corpus/ (kept between runs unless VEV_FUZZ_FRESH),
# artifacts/ (emptied at each start), log.txt. Nothing goes into the source tree: a reproducer
# worth keeping is minimised and copied there by hand.
#
# At the end a table gives per harness the executions, coverage (cov/ft), corpus size and every
# crash-/timeout-/oom-/leak-/slow-unit- file. Exit status: 0 clean, 1 something found or a
# harness failed, 2 usage or setup error.
set -u

# Keep in step with tests/fuzz/smoke.sh.
TIMEOUT=10
RSS_LIMIT_MB=2048
MAX_LEN=65536

usage() {  # usage [STATUS]
  sed -n '2,/^set -u/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit "${1:-2}"
}

do_build=0
args=()
for a in "$@"; do
  case "$a" in
    --build) do_build=1 ;;
    -h|--help) usage 0 ;;
    -*) echo "fuzz-long.sh: unknown option $a" >&2; usage ;;
    *) args+=("$a") ;;
  esac
done
[ ${#args[@]} -le 3 ] || usage
root=$(cd "$(dirname "$0")/.." && pwd)
build=${args[0]:-build/fuzz}
seconds=${args[1]:-600}
cores=${args[2]:-$(nproc)}
slow=${VEV_FUZZ_SLOW:-3}
for n in "$seconds" "$cores" "$slow"; do
  case "$n" in ''|*[!0-9]*) echo "fuzz-long.sh: '$n' is not a whole number" >&2; usage ;; esac
done
if [ "$seconds" -eq 0 ] || [ "$cores" -eq 0 ]; then usage; fi

if [ "$do_build" -eq 1 ]; then
  (cd "$root" && cmake --preset fuzz -B "$build" && cmake --build "$build" -j "$cores") || exit 2
fi
build=$(cd "$build" 2>/dev/null && pwd) || { echo "fuzz-long.sh: no build folder ${args[0]:-build/fuzz}" >&2; exit 2; }
list="$build/fuzzers.txt"
if [ ! -f "$list" ]; then
  echo "fuzz-long.sh: $list not found (configure with the fuzz preset and build first, or pass --build)" >&2
  exit 2
fi

names=()
exes=()
status=0
for name in ${VEV_FUZZ_ONLY:-$(cat "$list")}; do
  exe=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$exe" ]; then
    echo "fuzz-long.sh: $name is listed but not built" >&2
    status=1
    continue
  fi
  names+=("$name")
  exes+=("$exe")
done
count=${#names[@]}
if [ "$count" -eq 0 ]; then
  echo "fuzz-long.sh: no fuzzers built" >&2
  exit 2
fi

# Workers per harness: an even share, the first ones taking what is left over.
workers=()
for ((i = 0; i < count; ++i)); do
  if [ "$cores" -ge "$count" ]; then
    w=$((cores / count))
    [ "$i" -lt $((cores % count)) ] && w=$((w + 1))
  else
    w=1
  fi
  workers+=("$w")
done
wave=$count
[ "$cores" -lt "$count" ] && wave=$cores

pids=()
# Each run sits under timeout(1), which passes the signal on to its whole process group, so
# the fork driver's jobs stop too.
# shellcheck disable=SC2317
stop() {
  trap - INT TERM
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  wait
  exit 130
}
trap stop INT TERM

start() {  # start INDEX: one harness in the background, its pid appended to pids
  local i=$1 name=${names[$1]} exe=${exes[$1]}
  local work="$build/fuzz-long/$name"
  if [ "${VEV_FUZZ_FRESH:-0}" = 1 ]; then rm -rf "$work/corpus"; fi
  rm -rf "$work/artifacts" "$work/tmp"
  mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
  local seeds=()
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds+=("$root/tests/fuzz/corpus/$name")
  [ -d "$build/corpus/$name" ] && seeds+=("$build/corpus/$name")
  echo "== $name: ${seconds}s on ${workers[$i]} core(s), log $work/log.txt"
  # The first folder is the one libFuzzer adds new inputs to. -close_fd_mask=2 keeps the
  # harnesses' refusal messages out of the log; sanitizer reports still reach it. The outer
  # timeout only guards against a run that never winds up.
  (
    cd "$work" || exit 2
    date +%s > "$work/started"
    TMPDIR="$work/tmp" exec timeout -k 30 $((seconds + 900)) "$exe" \
      -fork="${workers[$i]}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout="$TIMEOUT" -rss_limit_mb="$RSS_LIMIT_MB" \
      -max_len="$MAX_LEN" -report_slow_units="$slow" -close_fd_mask=2 \
      -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
      "$work/corpus" "${seeds[@]}" > "$work/log.txt" 2>&1
  ) &
  pids+=($!)
}

rcs=()
for ((first = 0; first < count; first += wave)); do
  pids=()
  for ((i = first; i < count && i < first + wave; ++i)); do start "$i"; done
  for ((i = first, k = 0; i < count && i < first + wave; ++i, ++k)); do
    wait "${pids[$k]}"
    rcs[i]=$?
    date +%s > "$build/fuzz-long/${names[$i]}/finished"
  done
done
trap - INT TERM

echo
printf '%-14s %12s %8s %7s %7s %8s %10s  %s\n' harness executions exec/s cov ft corpus bytes findings
report=""
for ((i = 0; i < count; ++i)); do
  name=${names[$i]}
  work="$build/fuzz-long/$name"
  # The fork driver's last progress line carries the totals:
  #   #N: cov: C ft: F corp: K exec/s E oom/timeout/crash: a/b/c time: Ts job: J dft_time: 0
  last=$(grep -E '^#[0-9]+: cov: ' "$work/log.txt" | tail -n 1)
  execs=$(printf '%s\n' "$last" | sed -n 's/^#\([0-9]*\):.*/\1/p')
  cov=$(printf '%s\n' "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(printf '%s\n' "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  elapsed=$(( $(cat "$work/finished") - $(cat "$work/started") ))
  rate="-"
  if [ -n "$execs" ] && [ "$elapsed" -gt 0 ]; then rate=$((execs / elapsed)); fi
  files=$(find "$work/corpus" -type f | wc -l)
  bytes=$(du -sb "$work/corpus" | cut -f1)
  found=$(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
          -o -name 'leak-*' -o -name 'slow-unit-*' \) | sort)
  nfound=$(printf '%s' "$found" | grep -c . || true)
  printf '%-14s %12s %8s %7s %7s %8s %10s  %s\n' "$name" "${execs:--}" "$rate" "${cov:--}" "${ft:--}" \
    "$files" "$bytes" "$nfound"
  if [ "$nfound" -gt 0 ]; then
    status=1
    report+="$name:"$'\n'
    for f in $found; do report+="  $f ($(stat -c %s "$f") bytes)"$'\n'; done
  elif [ "${rcs[$i]}" -ne 0 ] || [ -z "$last" ]; then
    status=1
    report+="$name: exited with status ${rcs[$i]} and no reproducer; see $work/log.txt"$'\n'
  fi
done
if [ -n "$report" ]; then
  echo
  echo "Findings:"
  printf '%s' "$report"
  echo
  echo "Replay one:  FUZZER -timeout=$TIMEOUT -rss_limit_mb=$RSS_LIMIT_MB FILE"
  echo "Minimise it: FUZZER -minimize_crash=1 -runs=20000 -timeout=$TIMEOUT -rss_limit_mb=$RSS_LIMIT_MB FILE"
  echo "             (a -timeout below its running time makes a slow unit minimisable the same way)"
fi
exit $status
