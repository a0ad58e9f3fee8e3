#!/bin/bash
# Builds every configuration once and runs every test suite: native (release with debug
# info), sanitizers, the Windows cross builds, the WebAssembly build (under node and in
# Chromium), the fuzz smoke runs, and the end-to-end suites, after the checks of the layers,
# sizes and format.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
export CTEST_PARALLEL_LEVEL=$JOBS

echo "== layer check, sizes, format"
bash tools/check-layers.sh
bash tools/check-sizes.sh
bash tools/check-format.sh

echo "== native build"
cmake --preset default -DVEV_WERROR=ON >/dev/null
cmake --build --preset default -j "$JOBS"
echo "== process-wide state of the libraries"
bash tools/check-state.sh build/default >/dev/null
echo "== native tests"
ctest --preset default -j "$JOBS"

echo "== sanitizer build and tests"
cmake --preset debug -DVEV_WERROR=ON >/dev/null
cmake --build --preset debug -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset debug -j "$JOBS"

echo "== Windows cross builds"
cmake --preset mingw64 -DVEV_WERROR=ON >/dev/null
cmake --build --preset mingw64 -j "$JOBS"
cmake --preset mingw32 -DVEV_WERROR=ON >/dev/null
cmake --build --preset mingw32 -j "$JOBS"

echo "== WebAssembly build: vev.js under node against the golden table, the page and the studio in Chromium"
bash tools/wasm-deps.sh
cmake --preset wasm -DVEV_WERROR=ON >/dev/null
cmake --build --preset wasm -j "$JOBS"
bash tests/e2e/wasm_golden.sh build/wasm build/default
bash tests/e2e/web.sh build/default
bash tests/e2e/studio.sh build/default

echo "== fuzz smoke runs"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"
bash tests/fuzz/smoke.sh build/fuzz

# The end-to-end suites CTest does not run (movers.sh and golden.sh are CTest's). packages.sh
# and installer.sh need the native and the mingw64 builds above (one after the other: both
# rebuild the same setup program).
E2E_LOG=$(mktemp)
trap 'rm -f "$E2E_LOG"' EXIT
for e2e in render faults sdl watch idle live_desktop live_sound live_limits wine chooser_wine monitors randr randr_wine xscreensaver \
  packages installer gallery; do
  echo "== end to end: tests/e2e/$e2e.sh"
  bash "tests/e2e/$e2e.sh" 2>&1 | tee "$E2E_LOG"
  # CI installs every part a suite needs and runs as root, so a part skipped here is a part
  # missing from the install and is counted as a failure.
  if grep -q 'SKIP' "$E2E_LOG"; then
    echo "test-all.sh: tests/e2e/$e2e.sh skipped a part (above): an install step is missing" >&2
    exit 1
  fi
done
echo "== all suites passed"
