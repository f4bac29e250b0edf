#!/usr/bin/env bash
# A long run at the largest size: 200,000 cycles at 50,000 granules. Its peak memory must equal that of
# a 1,000-cycle run (within 1 MB), and a run whose count crosses 2147483647 -> 0 must end with the right
# count and the same strikes. Takes about a minute or two; not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh window test
cmake --preset plain >/dev/null
cmake --build --preset plain -j"$(nproc)" --target veltrane-batch
batch=build/bin/veltrane-batch
args=(--free 49500 --flux 500 --diameter 0.01 --step 0.005 --distribution 1 --seed 5 --json)
cycles=${SOAK_CYCLES:-200000}

run() {  # prints the JSON line, then the peak resident memory in kB
  /usr/bin/time -f "%M" -o /tmp/veltrane-soak-rss "$batch" "${args[@]}" "$@"
  cat /tmp/veltrane-soak-rss
}
field() { sed -n "s/.*\"$1\": \"\{0,1\}\([^,\"}]*\).*/\1/p" <<<"$2"; }

short=$(run --cycles 1000)
long=$(run --cycles "$cycles")
from=$((2147483647 - 1000))
wrapped=$(run --cycles "$cycles" --count-from "$from")

rss_short=$(tail -1 <<<"$short"); rss_long=$(tail -1 <<<"$long")
echo "peak memory: ${rss_short} kB after 1,000 cycles, ${rss_long} kB after $cycles cycles"
echo "long run:    $(head -1 <<<"$long")"
echo "wrapped run: $(head -1 <<<"$wrapped")"
status=0
if (( rss_long - rss_short > 1024 || rss_short - rss_long > 1024 )); then echo "FAIL: memory grew"; status=1; fi
expected=$(( (from + cycles) - 2147483648 ))
[ "$(field count "$(head -1 <<<"$wrapped")")" = "$expected" ] || { echo "FAIL: count after the wrap, expected $expected"; status=1; }
[ "$(field count "$(head -1 <<<"$long")")" = "$cycles" ] || { echo "FAIL: count"; status=1; }
[ "$(field collisions "$(head -1 <<<"$long")")" = "$(field collisions "$(head -1 <<<"$wrapped")")" ] ||
  { echo "FAIL: the wrap changed the run"; status=1; }
[ "$status" = 0 ] && echo "soak: ok"
exit "$status"
