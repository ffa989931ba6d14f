#!/usr/bin/env bash
# A class graded on a real Slurm of one machine: munge, slurmctld and slurmd
# configured here in a scratch folder, on localhost, on ports of their own.
# A 4-task array job grades the class with --shard auto; grade merge joins
# the parts, which must give every run the outcome one unsharded grade gives.
#
#   tests/cluster/slurm_test.sh BIN   (BIN: the folder of scuttel and cscuttel)
set -euo pipefail
bin=$(cd "$1" && pwd)
say() { echo "slurm test: $*"; }

for program in munged slurmctld slurmd sbatch sinfo python3; do
  if ! command -v "$program" >/dev/null; then
    say "skipped: $program is not installed (Debian's slurm-wlm and munge)"
    exit 0
  fi
done
if [ "$(id -u)" != 0 ]; then
  say "skipped: slurmd starts jobs as their users, which needs root"
  exit 0
fi

dir=$(mktemp -d /tmp/scuttel-slurm-XXXXXX)
pids=()
finish() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "$status" != 0 ]; then
    for log in "$dir"/*.log; do echo "== $log"; tail -n 30 "$log"; done
  fi
  rm -rf "$dir"
  exit "$status"
}
trap finish EXIT
cd "$dir"

# A free TCP port on localhost.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# munge with a key of its own, on a socket of its own.
mkdir -p munge state spool
chmod 700 munge
head -c 1024 /dev/urandom >munge/munge.key
chmod 400 munge/munge.key
munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/socket" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munge/seed"
for _ in $(seq 50); do [ -s munge/munged.pid ] && break; sleep 0.1; done
pids+=("$(cat munge/munged.pid)")

cores=$(nproc)
[ "$cores" -gt 4 ] && cores=4
cat >slurm.conf <<CONF
ClusterName=scuttel
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MpiDefault=none
NodeName=grader NodeHostname=$(hostname -s) NodeAddr=127.0.0.1 CPUs=$cores State=UNKNOWN
PartitionName=class Nodes=grader Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$dir/slurm.conf
slurmctld -i
slurmd -N grader
for _ in $(seq 100); do [ -s slurmctld.pid ] && [ -s slurmd.pid ] && break; sleep 0.1; done
pids+=("$(cat slurmctld.pid)" "$(cat slurmd.pid)")
for _ in $(seq 300); do
  state=$(sinfo -h -n grader -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.1
done
[ "$state" = idle ] || { say "the node did not come up (state '$state')"; exit 1; }

# The class: a few kinds of submission, good and broken.
"$bin/scuttel" generate --seed 5 --size 14x10 -o small.maz >/dev/null
cat >suite.toml <<'SUITE'
name = "Cluster"
timeout = 2
[[case]]
name = "small"
maze = "small.maz"
pass = { end = "done", score_min = -1000000 }
[[case]]
name = "random"
generate = { size = "20x15", seed = 8 }
pass = { end = "any" }
[[case]]
name = "secret"
hidden = true
generate = { size = "9x9", clear = true, corn = 20 }
SUITE
mkdir -p subs
for n in 1 2 3 4 5 6; do
  mkdir -p "subs/walker$n"
  cp "$bin/cscuttel" "subs/walker$n/controller"
done
mkdir -p subs/crash subs/silent subs/wrong
printf '#!/bin/sh\nprintf "c\\n"; read r; kill -SEGV $$\n' >subs/crash/controller
printf '#!/bin/sh\nprintf "c\\n"; read r; exec sleep 100\n' >subs/silent/controller
printf '#!/bin/sh\nprintf "hello\\n"; read r\n' >subs/wrong/controller
chmod +x subs/*/controller

cat >grade.sbatch <<JOB
#!/bin/sh
#SBATCH --job-name=grade
#SBATCH --array=1-4
#SBATCH --cpus-per-task=1
#SBATCH --output=$dir/grade-%a.out
cd $dir
"$bin/scuttel" grade -j 1 --shard auto --json part-\$SLURM_ARRAY_TASK_ID.json suite.toml subs/*/
JOB
say "submitting a 4-task array job"
sbatch --wait --quiet grade.sbatch || true   # a part's grade exits 1 when one of its runs failed
for k in 1 2 3 4; do
  [ -s "part-$k.json" ] || { say "part $k is missing"; cat grade-*.out; exit 1; }
done

set +e
"$bin/scuttel" grade merge all.json part-1.json part-2.json part-3.json part-4.json >merged.txt
merged=$?
"$bin/scuttel" grade -j 2 --json whole.json suite.toml subs/*/ >whole.txt
whole=$?
set -e
[ "$merged" = 1 ] && [ "$whole" = 1 ] || { say "exit status: merged $merged, whole $whole, both should be 1"; exit 1; }
cmp merged.txt whole.txt || { say "the tables differ"; diff merged.txt whole.txt; exit 1; }
python3 - all.json whole.json part-1.json part-2.json part-3.json part-4.json <<'PY'
import json, sys
merged, whole = (json.load(open(p)) for p in sys.argv[1:3])
parts = [json.load(open(p)) for p in sys.argv[3:]]
assert sorted(p["shard"] for p in parts) == ["1/4", "2/4", "3/4", "4/4"], [p["shard"] for p in parts]
fields = ["end", "error_code", "corn_collected", "moves_made", "crashes_against_walls", "score",
          "passed", "points", "requests", "requests_digest", "reason"]
key = lambda r: (r["submission"], r["case"])
a = {key(r): [r[f] for f in fields] for r in merged["runs"]}
b = {key(r): [r[f] for f in fields] for r in whole["runs"]}
assert len(a) == 27 and a == b, [(k, a.get(k), b.get(k)) for k in set(a) | set(b) if a.get(k) != b.get(k)]
assert merged["missing"] == []
PY
say "27 runs in 4 array tasks, merged: the same as one grade"
