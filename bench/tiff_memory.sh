#!/bin/bash
# Peak memory of --tiff: one 4-chip kinetic series under --simulate=4, without a data file and
# with --tiff. Each frame's pixels go to their place in the stack as the frame ends and the text
# is written in pieces at the end, so the two peaks stay within a few MB whatever the count.
#
#   bench/tiff_memory.sh BUILD_DIR [COUNT] [FRAME_SIZE]
set -euo pipefail
build=$(realpath "${1:?usage: tiff_memory.sh BUILD_DIR [COUNT] [FRAME_SIZE]}")
count=${2:-20000}
size=${3:-24}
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

series=(--simulate=4 kinetic --count "$count" --interval-ms 0 --frame-size "$size"
        --channels 1,2,3,4)
echo "series of $count captures, 4 chips, ${size}x${size}"
echo "  no data file: $(peak "$cli" "${series[@]}")"
echo "  --tiff:       $(peak "$cli" "${series[@]}" --tiff s.tif)," \
     "$(du -m --apparent-size s.tif | cut -f1) MB file"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
