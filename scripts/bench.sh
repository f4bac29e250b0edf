#!/usr/bin/env bash
# Builds and runs the benchmarks: first the engine against the literal reference (cycles per second,
# their ratio and memory, measured in one run), then the micro-benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target veltrane-compare veltrane-benchmarks
build/bench/veltrane-compare "${ROUNDS:-5}"
echo
build/bench/veltrane-benchmarks --benchmark_min_time=0.2
