#!/usr/bin/env bash
# Runs the CI (.ci/run) and prints what each part cost: wall time, and CPU time as user +
# system of all its processes. CPU time is the figure to compare when other work shares the
# machine. Usage: scripts/ci-times.sh [log file, default ci-times.log]
set -euo pipefail
cd "$(dirname "$0")/.."
log=${1:-ci-times.log}
TIMEFORMAT="ci-time total: %R s wall, %U s user, %S s system"
{ time bash .ci/run; } >"$log" 2>&1 || { tail -40 "$log"; echo "CI failed; see $log" >&2; exit 1; }
grep '^ci-time ' "$log" | awk '
  { name = $2; sub(":", "", name); wall = $3; cpu = $6 + $9
    printf "%-20s %8.1f s wall %8.1f s CPU (%.1f min)\n", name, wall, cpu, cpu / 60 }'
