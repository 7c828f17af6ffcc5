#!/bin/bash
# Rows per second end to end: one kinetic series run against the simulated instrument, and the
# same series replayed from the replies it read, which times the program without the simulator.
#
#   bench/replay_throughput.sh BUILD_DIR [COUNT]
set -euo pipefail
build=$(realpath "${1:?usage: replay_throughput.sh BUILD_DIR [COUNT]}")
count=${2:-1000}
cli=$build/src/cli/sorvain-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
series=(kinetic --count "$count" --interval-ms 0 --frame-size 24 --channels 1,2,3,4)

"$cli" --simulate=4 --record-replies replies.txt "${series[@]}" >simulated.txt 2>/dev/null
rows=$(grep -c '^AA 00 02 00 [0-3]8' replies.txt)

# Wall and CPU (user + system) seconds of the run with the least CPU time of three: on a shared
# machine the CPU time is the steadier figure.
fastest() {
    for _ in 1 2 3; do
        /usr/bin/time -f '%e %U %S' -o time.txt "$@" >run.txt 2>/dev/null
        awk '{ print $2 + $3, $1 }' time.txt
    done | sort -n | head -1
}

read -r simCpu simWall < <(fastest "$cli" --simulate=4 "${series[@]}")
read -r repCpu repWall < <(fastest "$cli" --replay replies.txt "${series[@]}")
# The same text but for the capture times.
stamps='s/[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}//'
cmp -s <(sed -E "$stamps" run.txt) <(sed -E "$stamps" simulated.txt) ||
    echo "note: the replayed output differs from the simulated one"
echo "rows: $rows (kinetic --count $count, 4 chips, 24 x 24); load: $(cut -d' ' -f1-3 /proc/loadavg)"
rate() { echo "$rows / $1" | bc -l; }
printf 'simulated: %.2f s CPU, %.0f rows/s; %.2f s wall, %.0f rows/s\n' \
    "$simCpu" "$(rate "$simCpu")" "$simWall" "$(rate "$simWall")"
printf 'replayed:  %.2f s CPU, %.0f rows/s; %.2f s wall, %.0f rows/s\n' \
    "$repCpu" "$(rate "$repCpu")" "$repWall" "$(rate "$repWall")"
