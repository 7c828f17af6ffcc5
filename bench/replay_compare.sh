#!/bin/bash
# One replay file, two builds of sorvain-cli: the instructions of a replayed kinetic series
# (callgrind), with the share spent reading the replay file, and the CPU seconds of runs taken
# in turn, one of each, so that the machine's load falls on both alike.
#
#   bench/replay_compare.sh BUILD_DIR OTHER_CLI [COUNT] [PAIRS]
# OTHER_CLI is the sorvain-cli to compare with, for example one built from an earlier commit.
set -euo pipefail
build=$(realpath "${1:?usage: replay_compare.sh BUILD_DIR OTHER_CLI [COUNT] [PAIRS]}")
other=$(realpath "${2:?usage: replay_compare.sh BUILD_DIR OTHER_CLI [COUNT] [PAIRS]}")
count=${3:-1000}
pairs=${4:-10}
cli=$build/src/cli/sorvain-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
series=(kinetic --count "$count" --interval-ms 0 --frame-size 24 --channels 1,2,3,4)

"$cli" --simulate=4 --record-replies replies.txt "${series[@]}" >/dev/null 2>&1
echo "replay file: $(grep -vc '^#' replies.txt) replies, $(du -m replies.txt | cut -f1) MiB" \
     "(kinetic --count $count, 4 chips, 24 x 24)"

# Instructions of the whole run, and of the file's reading: ReplyFile's Check and Next.
for program in "$other" "$cli"; do
    valgrind --tool=callgrind --callgrind-out-file=cg.out "$program" --replay replies.txt \
        "${series[@]}" >/dev/null 2>/dev/null
    callgrind_annotate --inclusive=yes --auto=no --threshold=100 cg.out 2>/dev/null | awk -v name="$program" '
        /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
        /ReplyFile::(Check|Next)[[(]/ { gsub(",", "", $1); file += $1 }
        END { printf "%s: %.0f M instructions, of which reading the file %.0f M (%.1f %%)\n",
                     name, total / 1e6, file / 1e6, 100 * file / total }'
done

# CPU (user + system) seconds, a run of each in turn.
for _ in $(seq "$pairs"); do
    for program in "$other" "$cli"; do
        /usr/bin/time -f "$program %U %S" -a -o times.txt "$program" --replay replies.txt \
            "${series[@]}" >/dev/null 2>&1
    done
done
awk '{ cpu = $2 + $3; n[$1]++; s[$1] = s[$1] " " cpu }
     END { for (p in n) print p ":" s[p] }' times.txt | while read -r name values; do
    median=$(tr ' ' '\n' <<<"$values" | grep . | sort -n | awk '{ v[NR] = $1 }
        END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
    echo "$name median CPU ${median} s over $pairs runs"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
