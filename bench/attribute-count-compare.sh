#!/usr/bin/env bash
# Compares the attribute sheet's "Count" (build/bench/AttributeCountBench: the 10 folders of a tree selected,
# recursion on, files and folders counted) with `find | wc -l` over the same tree of 100,010 entries (10
# folders of 20 subfolders with 499 files each). Each side runs REPEAT times (default 5); the medians, both
# counts and the ratio Corvane / find are printed (below 1 means Corvane was faster).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup AttributeCountBench

for top in $(seq 0 9); do
    for sub in $(seq 0 19); do
        folder="$work/tree/top-$top/sub-$sub"
        mkdir -p "$folder"
        (cd "$folder" && seq -f "file-%g" 0 498 | xargs touch)
    done
done

find_count=$(find "$work/tree" -mindepth 1 | wc -l)
find_time=$(median_of "find '$work/tree' -mindepth 1 | wc -l >/dev/null")
read -r ours_time ours_count < <(QT_QPA_PLATFORM=offscreen CORVANE_BENCH_TREE="$work/tree" \
    median_of_benchmark "$program" BM_SheetCount entries | paste -sd' ')

printf '%-32s %10s %10s\n' "" "ms" "entries"
printf '%-32s %10.1f %10s\n' "find | wc -l" "$(awk -v t="$find_time" 'BEGIN { print t * 1000 }')" "$find_count"
printf '%-32s %10.1f %10s\n' "Corvane attribute sheet count" \
    "$(awk -v t="$ours_time" 'BEGIN { print t * 1000 }')" "$ours_count"
printf 'ratio Corvane / find: %.2f\n' "$(ratio "$ours_time" "$find_time")"
