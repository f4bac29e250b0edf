#!/usr/bin/env bash
# Installs what is missing, runs each fuzz target for about a minute (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer), then builds and runs every test twice: in the normal build, and in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; and the engine's thread tests and its
# smallest differential runs a third time, in a build with ThreadSanitizer. FUZZ_SECONDS changes the
# fuzzing time (0: no fuzzing; libFuzzer itself would read 0 as "no limit").
#
#   scripts/test.sh           everything, as CI runs it
#   scripts/test.sh --quick   the loop of a change: the plain build and its tests but the page's (a
#                             browser), the cluster's and the other processors' (ctest's preset quick:
#                             the labels unit, tools, window, install and python); no fuzzing and no
#                             sanitizers. It installs only the lists window, test and docs
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
if (($# > 1)); then echo "usage: scripts/test.sh [--quick]" >&2; exit 2; fi

jobs=$(nproc)

if $quick; then
  scripts/deps.sh window test docs
  cmake --preset plain >/dev/null
  cmake --build --preset plain -j"$jobs"
  exec ctest --preset quick -j"$jobs"
fi
scripts/deps.sh all

# Each build is a preset of CMakePresets.json: its folder, its options, and its tests' environment.
run_tests() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
}

fuzz_seconds=${FUZZ_SECONDS:-60}
case $fuzz_seconds in
  ''|*[!0-9]*) echo "FUZZ_SECONDS must be a whole number of seconds (0: no fuzzing)"; exit 2 ;;
esac
if [ "$fuzz_seconds" -eq 0 ]; then
  echo "== fuzzing skipped (FUZZ_SECONDS=0)"
else
echo "== fuzzing, ${fuzz_seconds} s a target"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
for target in settings parameters cycle tables state; do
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
run_tests plain
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
run_tests asan
echo "== ThreadSanitizer build (the engine, its thread tests and the smallest differential runs)"
run_tests tsan
