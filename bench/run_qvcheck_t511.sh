#!/usr/bin/env bash
# Times one qvcheck run on a T511 L64 case (1536 x 768 grid, 64 levels): wall time and
# peak memory, beside the memory the evaluation needs in principle (three level fields
# of 4-byte reals held at once, plus the two-dimensional fields).  For the record only;
# no test depends on it.  Needs about 2.5 GB of free disk in the temporary folder, and
# making the case (the spectral analysis of its forecast fields) takes about 4.3 GB of
# memory and a minute or two; only the qvcheck run is timed.
#
#   bench/run_qvcheck_t511.sh [build-folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
qvcheck="$root/$build/src/app/qvcheck"
make_sample="$root/$build/tools/make_sample"
for b in "$qvcheck" "$make_sample"; do
  [ -x "$b" ] || { echo "run_qvcheck_t511: $b is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "making the T511 L64 case in $work ..."
"$make_sample" "$work/t511" 511 64
cd "$work/t511"

/usr/bin/time -v "$qvcheck" > report.txt 2> time.txt || { cat time.txt >&2; exit 1; }
tail -1 report.txt

imax=1536 jmax=768 kmax=64
levels=$((3 * imax * jmax * kmax * 4))
# 2-D fields: ln(ps) and one scratch field (4 bytes), the column pressure (8 bytes),
# two integer counts and two sums per column (4 bytes each).
plane=$((imax * jmax * (4 + 4 + 8 + 4 * 4)))
budget=$(((levels + plane) / 1024))
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
user=$(sed -n 's/.*User time (seconds): //p' time.txt)
sys=$(sed -n 's/.*System time (seconds): //p' time.txt)
peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
echo "wall time            : $wall (user $user s, system $sys s)"
echo "peak resident memory : $peak KiB"
echo "fields in memory     : $budget KiB (3 level fields $((levels / 1024)) KiB + 2-D fields $((plane / 1024)) KiB)"
awk -v p="$peak" -v b="$budget" 'BEGIN { printf "peak / fields        : %.3f\n", p / b }'
