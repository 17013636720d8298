#!/usr/bin/env bash
# Compares the checksum model hashing 1,000 files of 1 MiB with SHA-256 (build/bench/ChecksumModelBench, from
# hash() until its lines are applied on the GUI thread) with `sha256sum` over the same files, on a warm cache.
# Each side runs REPEAT times (default 5); the medians and the ratio Corvane / sha256sum are printed (below 1
# means Corvane was faster). The work folder is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup ChecksumModelBench

mkdir -p "$work/files"
for n in $(seq -w 0 999); do
    head -c 1048576 /dev/urandom >"$work/files/file-$n"
done
cat "$work/files/"* >/dev/null

tool_time=$(median_of "cd '$work/files' && sha256sum * >/dev/null")
read -r ours_time ours_files < <(QT_QPA_PLATFORM=offscreen CORVANE_BENCH_FOLDER="$work/files" \
    median_of_benchmark "$program" BM_ModelHashesFolder files | paste -sd' ')

printf '%-28s %10s %8s\n' "" "ms" "files"
printf '%-28s %10.1f %8s\n' "sha256sum" "$(awk -v t="$tool_time" 'BEGIN { print t * 1000 }')" 1000
printf '%-28s %10.1f %8s\n' "Corvane checksum model" "$(awk -v t="$ours_time" 'BEGIN { print t * 1000 }')" \
    "$ours_files"
printf 'ratio Corvane / sha256sum: %.2f\n' "$(ratio "$ours_time" "$tool_time")"
