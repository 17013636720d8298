#!/usr/bin/env bash
# Compares the find-files model searching 20,000 small text files in 100 folders for a term
# (build/bench/SearchModelBench, from start() until the summary is applied on the GUI thread) with
# `find . -type f -print0 | xargs -0 grep -lF` over the same tree, on a warm cache. One file in ten holds the
# term. Each side runs REPEAT times (default 5); the medians, the files each found and the ratio
# Corvane / find+grep are printed (below 1 means Corvane was faster). The work folder is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${REPEAT:-5}"
term="needle"

source "$root/bench/compare-support.sh"
bench_setup SearchModelBench

/usr/bin/python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for index in range(20000):
    folder = os.path.join(root, "folder-%03d" % (index % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file-%05d.txt" % index), "w") as out:
        out.write("some words that never spell the term\n" * 20)
        out.write("a needle\n" if index % 10 == 0 else "hay\n")
PY
cat "$work"/tree/*/* >/dev/null

tool_files=$(cd "$work/tree" && find . -type f -print0 | xargs -0 grep -lF -- "$term" | wc -l)
tool_time=$(median_of "cd '$work/tree' && find . -type f -print0 | xargs -0 grep -lF -- '$term' >/dev/null")
{ read -r ours_time; read -r ours_files; read -r ours_stall; } < <(QT_QPA_PLATFORM=offscreen \
    CORVANE_BENCH_FOLDER="$work/tree" CORVANE_BENCH_TERM="$term" \
    median_of_benchmark "$program" BM_SearchModelFindsTerm found worstStallMs)

printf '%-28s %10s %8s\n' "" "ms" "files"
printf '%-28s %10.1f %8s\n' "find | xargs grep -lF" "$(awk -v t="$tool_time" 'BEGIN { print t * 1000 }')" \
    "$tool_files"
printf '%-28s %10.1f %8s\n' "Corvane search model" "$(awk -v t="$ours_time" 'BEGIN { print t * 1000 }')" \
    "$ours_files"
printf 'worst GUI stall: %s ms\n' "$ours_stall"
printf 'ratio Corvane / find+grep: %.2f\n' "$(ratio "$ours_time" "$tool_time")"
