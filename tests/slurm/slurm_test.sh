#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, started from a private configuration (its own munge key
# and socket, state and spool folders, ports on 127.0.0.1), runs a small sweep as a four-task job array
# and the dependent merge job. First one task fails (a folder stands where its table should be): the
# merge job must end, with status 1, and say in its log which task failed; nothing is merged. The same
# command again resumes: the tasks done run nothing again, and the merged table must equal the same
# sweep run here (apart from each run's seconds), and its blocks those of the sweep run here. The daemons this test started are stopped
# at the end, whatever happens. Needs root (munged and slurmd) and Debian's slurm-wlm and munge; skips
# with a reason otherwise.
set -euo pipefail
sweep=$1
submit=$(cd "$(dirname "$0")/../../scripts/slurm" && pwd)/submit-sweep.sh
skip() { echo "SKIPPED: $*"; echo "0 passed, 0 failed, 1 skipped"; exit 0; }
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log "$work"/out.csv.parts/*.log; do [ -f "$log" ] && { echo "== $log"; tail -20 "$log"; }; done
  exit 1
}
[ "$(id -u)" = 0 ] || skip "needs root to start munged and slurmd"
for tool in munged slurmctld slurmd sbatch squeue scontrol; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs slurm-wlm and munge)"
done

work=$(mktemp -d /tmp/veltrane-slurm.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  [ -n "${SLURM_CONF:-}" ] && timeout 20 scontrol shutdown >/dev/null 2>&1
  for _ in $(seq 50); do pgrep -f "$work/slurm.conf" >/dev/null || break; sleep 0.1; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Two free ports on 127.0.0.1 for slurmctld and slurmd.
read -r ctld_port node_port < <(python3 - <<'PY'
import socket
ports = []
sockets = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); ports.append(s.getsockname()[1]); sockets.append(s)
print(*ports)
PY
)

# munge: a key, a socket and files of our own.
mkdir -p "$work/munge"
chmod 711 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
munged --force --foreground --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge/seed" \
  >"$work/munged.out" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -S "$work/munge/socket" ] && break; sleep 0.1; done
[ -S "$work/munge/socket" ] || fail "munged did not start"

host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$work/state" "$work/spool"
cat >"$work/slurm.conf" <<EOF
ClusterName=veltrane-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
KillWait=5
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -c -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 & pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >"$work/slurmd.out" 2>&1 & pids+=($!)
idle() { sinfo -h -o '%t' 2>/dev/null | grep -qE '^(idle|mix)'; }
for _ in $(seq 300); do idle && break; sleep 0.2; done
idle || fail "the node did not come up: $(sinfo 2>&1 | tail -3)"
echo "cluster up: slurmctld on 127.0.0.1:$ctld_port, node $host"

plan=(--free 1000,2000 --flux 100,500 --distribution 2 --seeds 1..3 --cycles 200 --blocks 50)
parts=$work/out.csv.parts
# Every job of the cluster ended (a job that waits for ever never lets this end).
ended() { for _ in $(seq 900); do [ -z "$(squeue -h 2>/dev/null)" ] && return 0; sleep 0.2; done; return 1; }

mkdir -p "$parts/part-3.csv"  # task 3 cannot open its table and fails
said=$(VELTRANE_SWEEP=$sweep "$submit" 4 "$work/out.csv" "${plan[@]}")
echo "$said"
merge_job=$(sed -n 's/.*merge job \([0-9]*\):.*/\1/p' <<<"$said")
ended || fail "after a failed task the jobs did not end within three minutes: $(squeue 2>&1 | tail -5)"
state=$(scontrol show job "$merge_job" 2>&1)
grep -q "JobState=FAILED" <<<"$state" && grep -q "ExitCode=1:0" <<<"$state" ||
  fail "the merge job did not end as failed: $(grep -E 'JobState|ExitCode|Reason' <<<"$state")"
grep -q "task 3 of 4 failed with exit status 1: see $parts/task-3.log" "$parts/merge.log" ||
  fail "the merge job does not say that task 3 failed"
[ ! -e "$work/out.csv" ] || fail "a table was merged although task 3 failed"
echo "a failed task: the merge job ended (FAILED, exit 1) and said: $(head -1 "$parts/merge.log")"

rmdir "$parts/part-3.csv"
done_before=$(cksum <"$parts/part-1.csv")
VELTRANE_SWEEP=$sweep "$submit" 4 "$work/out.csv" "${plan[@]}"
ended || fail "the jobs did not end within three minutes: $(squeue 2>&1 | tail -5)"
[ -s "$work/out.csv" ] || fail "no merged table after the second submission"
[ "$(cksum <"$parts/part-1.csv")" = "$done_before" ] || fail "task 1 ran its runs again instead of resuming its table"

"$sweep" "${plan[@]}" --out "$work/local.csv"
strip() { cut -d, -f1-11,13- "$1"; }  # without the run's own seconds
[ "$(strip "$work/out.csv")" = "$(strip "$work/local.csv")" ] || fail "the merged table differs: $(diff <(strip "$work/out.csv") <(strip "$work/local.csv") | head)"
cmp -s "$work/out.blocks.csv" "$work/local.blocks.csv" || fail "the merged blocks differ from the local sweep's"
[ "$(ls "$work"/out.csv.parts/part-*[0-9].csv | wc -l)" = 4 ] || fail "not four shards"
echo "Slurm: 4 array tasks and the merge job gave the table of the local sweep ($(($(wc -l <"$work/out.csv") - 1)) runs)"
echo "1 passed, 0 failed"
