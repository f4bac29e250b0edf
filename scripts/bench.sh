#!/usr/bin/env bash
# Builds and runs the benchmarks: first the engine measured in one run (one core against the lean cycle
# and the literal reference, what the flux granules add, the threads' wall and processor time, memory),
# then what the engine's own sine, cosine and arc tangent cost a cycle against the C library's, then the
# micro-benchmarks, then a sweep of equal runs with --jobs 1, 2 and 4: its wall time, processor time
# and the cores it kept busy (rounds alternate, so that every number of jobs sees the same machine).
# ROUNDS (default 5) sets the rounds of each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh window test
cmake --preset plain >/dev/null
cmake --build --preset plain -j"$(nproc)" --target veltrane-compare veltrane-benchmarks veltrane-sweep veltrane-maths-cost \
  veltrane-maths-cost-libm
rounds=${ROUNDS:-5}
build/bench/veltrane-compare "$rounds"
echo
build/bench/veltrane-maths-cost
echo
build/bench/veltrane-benchmarks --benchmark_min_time=0.2
echo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "veltrane-sweep, 8 equal runs of 3,000 cycles at 50,000 granules (distribution 2, seeds 1..8), each --jobs in"
echo "turn; wall and processor seconds (user + system) from the shell, median of $rounds rounds"
declare -A wall cpu
for round in $(seq "$rounds"); do
  for jobs in 1 2 4; do
    TIMEFORMAT='%R %U %S'
    # The shell's time writes to its own stderr: the sweep's goes elsewhere.
    spent=$( { time build/bin/veltrane-sweep --free 49500 --distribution 2 --seeds 1..8 --cycles 3000 --jobs "$jobs" \
      --out "$work/$round-$jobs.csv" >/dev/null 2>"$work/sweep.err"; } 2>&1 )
    read -r real user system <<<"$spent"
    wall[$jobs]+="$real "
    cpu[$jobs]+="$(echo "$user + $system" | bc -l) "
  done
done
median() { printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '  %-8s %10s %14s %12s %10s\n' "--jobs" "wall s" "processor s" "cores busy" "speed-up"
one=$(median "${wall[1]}")
for jobs in 1 2 4; do
  w=$(median "${wall[$jobs]}")
  c=$(median "${cpu[$jobs]}")
  printf '  %-8s %10.2f %14.2f %12.2f %9.2fx\n' "$jobs" "$w" "$c" "$(echo "$c / $w" | bc -l)" "$(echo "$one / $w" | bc -l)"
done
