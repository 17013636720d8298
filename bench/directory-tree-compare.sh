#!/usr/bin/env bash
# Compares unfolding a folder of COUNT subfolders (default 100000) in the folder tree, until its rows are
# drawn (DirectoryTreeBench), with `ls -1v` of the same folder (names in version order), on a warm cache.
# Each side is timed REPEAT times (default 5) and the medians are printed with the ratio Corvane / ls (below 1
# means Corvane was faster). Needs the DirectoryTreeBench target built; the work folder is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${COUNT:-100000}"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup DirectoryTreeBench
mkdir "$work/folder"
(cd "$work/folder" && seq -f 'folder %.0f' 0 $((count - 1)) | xargs -d '\n' mkdir)
ls -1v "$work/folder" >/dev/null

export CORVANE_BENCH_FOLDER="$work/folder"
export QT_QPA_PLATFORM=offscreen
tree_time=$(median_of_benchmark "$program" BM_UnfoldHundredThousandSubfolders)
ls_time=$(median_of "ls -1v '$work/folder' >/dev/null")

printf '\n%-40s %-12s %s\n' "$count subfolders" "seconds" "ratio to ls -1v"
printf '%-40s %-12s %s\n' "ls -1v" "$ls_time" "1"
printf '%-40s %-12s %.2f\n' "folder tree unfolded, rows drawn" "$tree_time" "$(ratio "$tree_time" "$ls_time")"
