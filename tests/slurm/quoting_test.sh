#!/usr/bin/env bash
# The Slurm submission quotes what it hands to the cluster for /bin/sh (dash), which runs --wrap: a fake
# sbatch runs each wrapped command with `sh -c` as Slurm would (every task of an array, then the job
# that depends on them), for an output folder whose name holds a non-ASCII letter, a tab, a space, a
# single quote and a dollar sign. The merged table must equal the same sweep run here, and so must its
# blocks (the shards are run with --blocks). First one task fails (its table cannot be opened): the
# merge must merge nothing and say which task failed and why; the same command again finishes the
# sweep without running again the runs already done. Needs no root and no cluster.
set -euo pipefail
sweep=$1
submit=$(cd "$(dirname "$0")/../../scripts/slurm" && pwd)/submit-sweep.sh
work=$(mktemp -d /tmp/veltrane-quoting.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; find "$work" -name '*.log' -exec sh -c 'echo "== $1"; tail -5 "$1"' _ {} \; ; exit 1; }

mkdir -p "$work/bin"
cat >"$work/bin/sbatch" <<'FAKE'
#!/usr/bin/env bash
# A stand-in for sbatch: runs the job at once with sh -c, as the wrapped script of a real job would run.
set -u
state=$(dirname "$0")/state
array="" output="" wrap="" dependency=""
for arg in "$@"; do
  case $arg in
    --array=*) array=${arg#--array=} ;;
    --output=*) output=${arg#--output=} ;;
    --wrap=*) wrap=${arg#--wrap=} ;;
    --dependency=afterok:*) dependency=${arg#--dependency=afterok:} ;;
    --dependency=afterany:*) ;;  # runs once the job it names has ended, however it ended: here, after it
  esac
done
id=$(( $(cat "$state/last" 2>/dev/null || echo 100) + 1 ))
echo "$id" >"$state/last"
if [ -n "$dependency" ] && [ -e "$state/failed-$dependency" ]; then echo "$id"; exit 0; fi
tasks=1
[ -n "$array" ] && tasks=${array#1-}
for i in $(seq 1 "$tasks"); do
  log=${output//%a/$i}
  if ! SLURM_ARRAY_TASK_ID=$i SLURM_JOB_ID=$id sh -c "$wrap" >"$log" 2>&1; then touch "$state/failed-$id"; fi
done
echo "$id"
FAKE
chmod +x "$work/bin/sbatch"
mkdir -p "$work/bin/state"

folder="$work/résumé	it's \$HOME"
mkdir -p "$folder"
plan=(--free 1000,2000 --flux 100,500 --distribution 2 --seeds 1..3 --cycles 50 --blocks 20)
parts="$folder/out.csv.parts"
mkdir -p "$parts/part-2.csv"  # a folder where task 2's table should be: the task fails
PATH="$work/bin:$PATH" VELTRANE_SWEEP=$sweep "$submit" 3 "$folder/out.csv" "${plan[@]}" >/dev/null
[ ! -e "$folder/out.csv" ] || fail "a table was merged although task 2 failed"
grep -q "task 2 of 3 failed with exit status 1: see $parts/task-2.log" "$parts/merge.log" ||
  fail "the merge does not say that task 2 failed: $(cat "$parts/merge.log")"
grep -q "1 of 3 tasks did not succeed, so nothing was merged. Submit the same command again" "$parts/merge.log" ||
  fail "the merge does not say what to do: $(cat "$parts/merge.log")"
! grep -q "task [13] " "$parts/merge.log" || fail "the merge blames a task that succeeded: $(cat "$parts/merge.log")"
# A task that ended without a status (cancelled, out of time): named as one that did not finish.
rm "$parts/task-3.status"
if sh "$parts/merge.sh" 2>"$work/again.log"; then fail "the merge went on without task 3's status"; fi
grep -q "task 3 of 3 did not finish (cancelled, out of time, or its node lost)" "$work/again.log" ||
  fail "a task without a status is not named: $(cat "$work/again.log")"

rmdir "$parts/part-2.csv"
done_before=$(cksum <"$parts/part-1.csv")
PATH="$work/bin:$PATH" VELTRANE_SWEEP=$sweep "$submit" 3 "$folder/out.csv" "${plan[@]}" >/dev/null
[ -s "$folder/out.csv" ] || fail "no merged table: the wrapped commands did not run under sh"
[ "$(cksum <"$parts/part-1.csv")" = "$done_before" ] || fail "task 1 ran its runs again instead of resuming its table"
"$sweep" "${plan[@]}" --out "$work/local.csv"
strip() { cut -d, -f1-11,13- "$1"; }  # without the run's own seconds
[ "$(strip "$folder/out.csv")" = "$(strip "$work/local.csv")" ] || fail "the merged table differs from the local sweep"
[ -s "$folder/out.blocks.csv" ] || fail "no merged blocks table beside the merged table"
cmp -s "$folder/out.blocks.csv" "$work/local.blocks.csv" || fail "the merged blocks differ from the local sweep's"
grep -q '"blocks_of"' "$folder/out.blocks.csv.json" || fail "the merged blocks have no record of how they were made"
echo "Slurm quoting: 3 tasks and the merge ran under sh in \"$folder\", with their blocks"
echo "1 passed, 0 failed"
