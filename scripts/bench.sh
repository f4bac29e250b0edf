#!/usr/bin/env bash
# Builds and runs the benchmarks: first the engine against the literal reference (cycles per second,
# their ratio and memory, measured in one run), then what the engine's own sine, cosine and arc tangent
# cost a cycle against the C library's, then the micro-benchmarks, then the speed-up of a sweep
# of equal runs with two jobs against one (rounds alternate, so that both see the same machine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh window test
cmake --preset plain >/dev/null
cmake --build --preset plain -j"$(nproc)" --target veltrane-compare veltrane-benchmarks veltrane-sweep veltrane-maths-cost \
  veltrane-maths-cost-libm
build/bench/veltrane-compare "${ROUNDS:-5}"
echo
build/bench/veltrane-maths-cost
echo
build/bench/veltrane-benchmarks --benchmark_min_time=0.2
echo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "veltrane-sweep, 8 equal runs of 3000 cycles at 50,000 granules: seconds with --jobs 1 and --jobs 2"
ratios=()
for round in $(seq "${ROUNDS:-5}"); do
  for jobs in 1 2; do
    start=$(date +%s.%N)
    build/bin/veltrane-sweep --free 49500 --seeds 1..8 --cycles 3000 --jobs "$jobs" --out "$work/$round-$jobs.csv"
    end=$(date +%s.%N)
    t[$jobs]=$(echo "$end - $start" | bc -l)
  done
  ratio=$(echo "${t[1]} / ${t[2]}" | bc -l)
  ratios+=("$ratio")
  printf '  round %d: %.2f s, %.2f s, speed-up %.2f\n' "$round" "${t[1]}" "${t[2]}" "$ratio"
done
printf '  median speed-up: %.2f\n' "$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
