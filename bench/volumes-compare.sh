#!/bin/bash
# Reloading the volumes list with 200 bind mounts, against findmnt plus df of the same mounts. Runs in a
# private mount namespace (root), so nothing mounted here is seen outside.
#   bench/volumes-compare.sh [build folder]
set -euo pipefail
build=${1:-${CORVANE_BUILD_DIR:-build}}
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
program=$(realpath "$build/bench/VolumesBench")
exec unshare -m --propagation private bash -s "$program" <<'INSIDE'
set -euo pipefail
program=$1
mount -t tmpfs corvane-bench /mnt
mkdir /mnt/source
for i in $(seq 200); do
    mkdir "/mnt/bind-$i"
    mount --bind /mnt/source "/mnt/bind-$i"
done
ours=$("$program" --benchmark_format=csv 2>/dev/null | awk -F, '/readVolumes/ {print $3}')
runs=50
start=$(date +%s%N)
for _ in $(seq $runs); do
    findmnt -rn -o TARGET | xargs -d '\n' df -B1 --output=target,avail,size > /dev/null 2>&1 || true
done
end=$(date +%s%N)
theirs=$(awk -v ns=$((end - start)) -v runs=$runs 'BEGIN {printf "%.3f", ns / runs / 1e6}')
echo "volumes reload (ms): ours $ours, findmnt + df $theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "ratio ours / findmnt+df: %.3f\n", a / b}'
INSIDE
