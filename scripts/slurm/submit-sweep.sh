#!/usr/bin/env bash
# Runs a veltrane-sweep on a Slurm cluster: one shard per task of a job array, then a merge job that
# runs once every task has ended and joins the shards into one table in plan order.
#
#   scripts/slurm/submit-sweep.sh TASKS OUT.csv [veltrane-sweep options...]
#
# e.g. scripts/slurm/submit-sweep.sh 16 results.csv --free 5000,10000,20000 --seeds 1..50 --cycles 20000
# The shards go to OUT.csv.parts/ (a folder every node can reach, as OUT.csv must be); with --blocks B,
# each shard's blocks go beside it and the merge joins them into OUT.blocks.csv. Extra options for
# sbatch (partition, time limit, account) can be given in SBATCH_OPTIONS. VELTRANE_SWEEP names the
# program where it is not on the PATH. Prints the two job ids; `squeue` shows them running.
#
# Each task leaves its exit status in OUT.csv.parts/task-K.status. When a task failed, or ended without
# one (cancelled, out of time, its node lost), the merge job merges nothing: it says which tasks and why
# in OUT.csv.parts/merge.log and ends with status 1. Submit the same command again: each task runs only
# the runs its shard is missing, and the merge follows.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 TASKS OUT.csv [veltrane-sweep options...]" >&2
  exit 2
fi
tasks=$1 out=$2
shift 2
case $tasks in ''|*[!0-9]*|0) echo "$0: TASKS must be a whole number from 1" >&2; exit 2 ;; esac
sweep=${VELTRANE_SWEEP:-$(command -v veltrane-sweep || true)}
[ -n "$sweep" ] || { echo "$0: veltrane-sweep not found (set VELTRANE_SWEEP)" >&2; exit 2; }
out=$(realpath -m "$out")
parts=$out.parts
mkdir -p "$parts"

# Quotes one word for /bin/sh, which runs --wrap: inside single quotes every byte stands for itself, and
# a single quote is written as '\''. (bash's printf %q may give $'...', which dash does not read.)
shq() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
words() { local w; for w in "$@"; do shq "$w"; printf ' '; done; }

# The merge job's script, in the shared folder. It runs once every task has ended, however it ended
# (afterany: a failed task never leaves it waiting for ever), and merges only when every task succeeded.
parts_list=""
for i in $(seq 1 "$tasks"); do parts_list+=" $(shq "$parts/part-$i.csv")"; done
{
  echo '#!/bin/sh'
  echo "# Made by submit-sweep.sh: merges the $tasks shards into $(shq "$out") once every task has succeeded."
  echo "parts=$(shq "$parts") tasks=$tasks"
  echo "merge() { exec $(words "$sweep")--merge $(shq "$out")$parts_list; }"
  cat <<'MERGE'
failed=0
i=1
while [ "$i" -le "$tasks" ]; do
  status=$(cat "$parts/task-$i.status" 2>/dev/null)
  if [ -z "$status" ]; then
    echo "veltrane merge: task $i of $tasks did not finish (cancelled, out of time, or its node lost): see $parts/task-$i.log" >&2
    failed=$((failed + 1))
  elif [ "$status" != 0 ]; then
    echo "veltrane merge: task $i of $tasks failed with exit status $status: see $parts/task-$i.log" >&2
    failed=$((failed + 1))
  fi
  i=$((i + 1))
done
if [ "$failed" -gt 0 ]; then
  echo "veltrane merge: $failed of $tasks tasks did not succeed, so nothing was merged. Submit the same command again: each task runs only the runs its shard is missing, then the merge follows." >&2
  exit 1
fi
merge
MERGE
} >"$parts/merge.sh"
# A status left by an earlier submission says nothing of this one's tasks.
for i in $(seq 1 "$tasks"); do rm -f "$parts/task-$i.status"; done

# Each task runs its own shard and leaves its exit status; a task run again finishes only its missing runs.
# shellcheck disable=SC2016  # the task's own shell expands it
id='"$SLURM_ARRAY_TASK_ID"'
# shellcheck disable=SC2086  # SBATCH_OPTIONS holds several options
array=$(sbatch --parsable ${SBATCH_OPTIONS:-} --job-name=veltrane-sweep --array=1-"$tasks" \
  --output="$parts/task-%a.log" --cpus-per-task=1 \
  --wrap="$(words "$sweep" "$@")--jobs 1 --shard $id/$tasks --out $(shq "$parts")/part-$id.csv; status=\$?; echo \"\$status\" >$(shq "$parts")/task-$id.status; exit \"\$status\"")
array=${array%%;*}
# shellcheck disable=SC2086
merge=$(sbatch --parsable ${SBATCH_OPTIONS:-} --job-name=veltrane-merge --dependency=afterany:"$array" \
  --output="$parts/merge.log" --wrap="$(words sh "$parts/merge.sh")")
merge=${merge%%;*}
echo "array job $array ($tasks tasks), merge job $merge: $out (should a task fail, $parts/merge.log says which)"
