#!/usr/bin/env bash
# Runs a veltrane-sweep on a Slurm cluster: one shard per task of a job array, then a merge job that
# waits for every task to succeed and joins the shards into one table in plan order.
#
#   scripts/slurm/submit-sweep.sh TASKS OUT.csv [veltrane-sweep options...]
#
# e.g. scripts/slurm/submit-sweep.sh 16 results.csv --free 5000,10000,20000 --seeds 1..50 --cycles 20000
# The shards go to OUT.csv.parts/ (a folder every node can reach, as OUT.csv must be); with --blocks B,
# each shard's blocks go beside it and the merge joins them into OUT.blocks.csv. Extra options for
# sbatch (partition, time limit, account) can be given in SBATCH_OPTIONS. VELTRANE_SWEEP names the
# program where it is not on the PATH. Prints the two job ids; `squeue` shows them running.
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

# Each task runs its own shard; a task that is restarted finishes only its missing runs.
# shellcheck disable=SC2086  # SBATCH_OPTIONS holds several options
array=$(sbatch --parsable ${SBATCH_OPTIONS:-} --job-name=veltrane-sweep --array=1-"$tasks" \
  --output="$parts/task-%a.log" --cpus-per-task=1 \
  --wrap="$(words "$sweep" "$@")--jobs 1 --shard \"\$SLURM_ARRAY_TASK_ID\"/$tasks --out $(shq "$parts")/part-\"\$SLURM_ARRAY_TASK_ID\".csv")
array=${array%%;*}
parts_list=""
for i in $(seq 1 "$tasks"); do parts_list+=" $(shq "$parts/part-$i.csv")"; done
# shellcheck disable=SC2086
merge=$(sbatch --parsable ${SBATCH_OPTIONS:-} --job-name=veltrane-merge --dependency=afterok:"$array" \
  --output="$parts/merge.log" \
  --wrap="$(words "$sweep")--merge $(shq "$out")$parts_list")
merge=${merge%%;*}
echo "array job $array ($tasks tasks), merge job $merge: $out"
