#!/usr/bin/env bash
# Installs what is missing, runs each fuzz target for about a minute (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer), then builds and runs every test twice: in the normal build, and in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; and the engine's tests a third time, in a
# build with ThreadSanitizer. FUZZ_SECONDS changes the fuzzing time
# (0: no fuzzing; libFuzzer itself would read 0 as "no limit").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_tests() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

fuzz_seconds=${FUZZ_SECONDS:-60}
case $fuzz_seconds in
  ''|*[!0-9]*) echo "FUZZ_SECONDS must be a whole number of seconds (0: no fuzzing)"; exit 2 ;;
esac
if [ "$fuzz_seconds" -eq 0 ]; then
  echo "== fuzzing skipped (FUZZ_SECONDS=0)"
else
echo "== fuzzing, ${fuzz_seconds} s a target"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELTRANE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
for target in settings parameters cycle; do
  corpus=$(mktemp -d)  # new inputs go here; the committed seeds stay as they are
  log=$(mktemp)
  if ! build-fuzz/fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=3072 \
       "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz_$target found a failure; the input is saved in $PWD (crash-*, timeout-* or oom-*)"
    exit 1
  fi
  echo "fuzz_$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log"), no failure"
  rm -rf "$corpus" "$log"
done
fi

echo "== normal build"
run_tests build
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
run_tests build-asan -DVELTRANE_SANITIZE=ON -DVELTRANE_BENCHMARKS=OFF
echo "== ThreadSanitizer build (the engine and its tests)"
run_tests build-tsan -DVELTRANE_THREAD_SANITIZER=ON
