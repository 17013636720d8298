#!/usr/bin/env bash
# The time until a queued copy of a 20,000-file tree has started (build/bench/QueueTransferBench: examining,
# planning, making the folders, storing the job and its items, rebuilding the rows) beside the time `find |
# wc -l` takes to walk the same tree, with the ratio (how many walks one start costs).
#
#   bench/queue-transfer-compare.sh        needs a build (scripts/build.sh)
#
# CORVANE_BENCH_FILES (default 20000) files in folders of 1,000.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
files="${CORVANE_BENCH_FILES:-20000}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

tree="$scratch/tree"
for ((index = 0; index < files; index++)); do
    folder="$tree/folder-$((index / 1000))"
    [[ -d "$folder" ]] || mkdir -p "$folder"
    printf '%d' "$index" > "$folder/file-$index"
done
sync

start=$(date +%s.%N)
count=$(find "$tree" | wc -l)
walk=$(echo "$(date +%s.%N) - $start" | bc)

json="$scratch/bench.json"
CORVANE_BENCH_TREE="$tree" "$build/bench/QueueTransferBench" --benchmark_format=json > "$json"
queued=$(/usr/bin/python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["benchmarks"][0]; print(r["real_time"]/1000)' "$json")

printf 'find | wc -l: %s entries in %.3f s\n' "$count" "$walk"
printf 'queued until started: %.3f s\n' "$queued"
printf 'ratio: %.1f\n' "$(echo "$queued / $walk" | bc -l)"
