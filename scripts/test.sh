#!/usr/bin/env bash
# Builds and runs every test: the fuzz targets briefly, the tests that call
# the module from many threads under ThreadSanitizer (only those, built
# alone), every test under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the plain build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

"$here/scripts/fuzz.sh"
"$here/scripts/build.sh" "$here/build-tsan" -DTESSEL_TSAN=ON -DTESSEL_BUILD_TESTS=ON -DTESSEL_BUILD_BENCH=OFF \
    --target thread_tests
(cd "$here/build-tsan" && ctest --output-on-failure -j "$jobs" -L threads)
"$here/scripts/build.sh" "$here/build-asan" -DTESSEL_SANITIZE=ON -DTESSEL_BUILD_TESTS=ON -DTESSEL_BUILD_BENCH=OFF
(cd "$here/build-asan" && ctest --output-on-failure -j "$jobs")

"$here/scripts/build.sh" "$here/build" -DTESSEL_BUILD_TESTS=ON -DTESSEL_BUILD_BENCH=ON
cd "$here/build" && ctest --output-on-failure -j "$jobs"
