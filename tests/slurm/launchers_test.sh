#!/usr/bin/env bash
# Shards without a cluster, as the README's recipe runs them: xargs -P 3 (and GNU parallel, where it is
# installed) start veltrane-sweep --shard K/3 three at a time, then --merge joins the parts. The merged
# table must equal the same sweep run whole (apart from each run's seconds), and so must its blocks.
set -euo pipefail
sweep=$1
work=$(mktemp -d /tmp/veltrane-launchers.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

plan=(--free 1000,2000 --flux 100,500 --distribution 2 --seeds 1..3 --cycles 200 --blocks 50)
"$sweep" "${plan[@]}" --out "$work/whole.csv" 2>/dev/null
strip() { cut -d, -f1-11,13- "$1"; }  # without the run's own seconds

check() {  # LAUNCHER FOLDER: the merge of the parts in FOLDER against the whole sweep
  local folder=$2
  "$sweep" --merge "$folder/merged.csv" "$folder"/part-{1,2,3}.csv 2>/dev/null || fail "$1: the parts do not merge"
  [ "$(strip "$folder/merged.csv")" = "$(strip "$work/whole.csv")" ] ||
    fail "$1: the merged table differs: $(diff <(strip "$folder/merged.csv") <(strip "$work/whole.csv") | head -5)"
  cmp -s "$folder/merged.blocks.csv" "$work/whole.blocks.csv" || fail "$1: the merged blocks differ from the whole sweep's"
  echo "$1: 3 shards, 3 at a time, merged into the whole sweep's table ($(($(wc -l <"$folder/merged.csv") - 1)) runs) and blocks"
}

mkdir "$work/xargs"
(cd "$work/xargs" && seq 1 3 | xargs -P 3 -I{} "$sweep" "${plan[@]}" --jobs 1 --shard {}/3 --out part-{}.csv 2>/dev/null)
check "xargs -P 3" "$work/xargs"

if parallel --version 2>/dev/null | grep -q "GNU parallel"; then
  mkdir "$work/parallel"
  # GNU parallel keeps its own files in $HOME/.parallel: here, in this test's folder.
  (cd "$work/parallel" && HOME=$work parallel --will-cite -j 3 "$sweep" "${plan[@]}" --jobs 1 --shard {}/3 \
     --out part-{}.csv ::: 1 2 3 2>/dev/null)
  check "GNU parallel -j 3" "$work/parallel"
  echo "2 passed, 0 failed"
else
  echo "GNU parallel is not installed (Debian: parallel; scripts/deps.sh installs it): its recipe is not run"
  echo "1 passed, 0 failed, 1 skipped"
fi
