#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the normal build, and in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_tests() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

echo "== normal build"
run_tests build
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
run_tests build-asan -DVELTRANE_SANITIZE=ON -DVELTRANE_BENCHMARKS=OFF
