#!/usr/bin/env bash
# Copies 10,000 small files through the queue into a folder that both panes show
# (build/bench/FolderRefreshBench) beside `cp -r` of the same files, and prints how often each pane listed
# the folder again against the bursts in which the items finished (about one listing per burst is the goal,
# plus the pane's own listing after queueing).
#
#   bench/folder-refresh-compare.sh        needs a build (scripts/build.sh)
#
# CORVANE_BENCH_FILES (default 10000) files of a few bytes each.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
files="${CORVANE_BENCH_FILES:-10000}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

tree="$scratch/tree"
mkdir -p "$tree"
for ((index = 0; index < files; index++)); do
    printf '%d' "$index" > "$tree/file-$index"
done
sync

start=$(date +%s.%N)
cp -r "$tree" "$scratch/copied"
sync
copied=$(echo "$(date +%s.%N) - $start" | bc)

json="$scratch/bench.json"
CORVANE_BENCH_TREE="$tree" "$build/bench/FolderRefreshBench" --benchmark_format=json > "$json"
/usr/bin/python3 - "$json" "$copied" <<'PYTHON'
import json, sys
row = json.load(open(sys.argv[1]))["benchmarks"][0]
copied = float(sys.argv[2])
print(f"cp -r + sync: {int(row['files'])} files in {copied:.3f} s")
print(f"through the queue: all completed after {row['completed_s']:.3f} s, both panes listing them after {row['listed_s']:.3f} s")
print(f"ratio (completed / cp -r): {row['completed_s'] / copied:.1f}")
print(f"listings: left {int(row['reloads_left'])}, right {int(row['reloads_right'])}; refreshes {int(row['refreshes'])}; bursts {int(row['bursts'])}")
print(f"worst GUI stall: {row['worst_stall_ms']:.1f} ms")
PYTHON
