#!/bin/bash
# Peak memory of --replay: a 30 MiB replay file of short lines read by `info`, and a recorded
# 20,000-frame 4-chip series replayed beside the same series under --simulate. The replies are
# read as they are used, so neither figure grows with the file.
#
#   bench/replay_memory.sh BUILD_DIR [COUNT]
set -euo pipefail
build=$(realpath "${1:?usage: replay_memory.sh BUILD_DIR [COUNT]}")
count=${2:-20000}
cli=$build/src/cli/sorvain-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Peak resident set (MB) and wall seconds of one run.
peak() {
    /usr/bin/time -v -o time.txt "$@" >/dev/null 2>&1 || true
    awk -F': ' '/Maximum resident set size/ { kb = $2 }
                /Elapsed \(wall clock\)/ { wall = $2 }
                END { printf "%.1f MB, %s wall\n", kb / 1024, wall }' time.txt
}

# 30 MiB of the shortest reply lines: a start-up reads a few dozen of them.
head -c $((30 * 1024 * 1024)) < <(yes 00) >short.txt
echo "info on a 30 MiB replay of $(wc -l <short.txt) lines: $(peak "$cli" --replay short.txt info)"

series=(kinetic --count "$count" --interval-ms 0 --channels 1,2,3,4)
"$cli" --simulate=4 --record-replies series.txt "${series[@]}" >/dev/null 2>&1
echo "series of $count frames, 4 chips; replay file $(du -m series.txt | cut -f1) MiB," \
     "$(grep -vc '^#' series.txt) replies"
echo "  --simulate: $(peak "$cli" --simulate=4 "${series[@]}")"
echo "  --replay:   $(peak "$cli" --replay series.txt "${series[@]}")"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
