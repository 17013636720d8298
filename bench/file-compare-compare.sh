#!/usr/bin/env bash
# Compares the byte comparison (build/bench/FileComparisonBench) with `cmp` on two files of BYTES bytes
# (default 1 GiB, random) that differ 1,000 bytes before the end, on a warm cache, and the line rows of the
# worst case the line view allows (4,000 lines against 4,000 others) with `diff --minimal` on the same texts.
# Each side runs REPEAT times (default 3); medians and the ratios Corvane / tool are printed (below 1 means
# Corvane was faster). The work folder is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bytes="${BYTES:-1073741824}"
repeat="${REPEAT:-3}"

source "$root/bench/compare-support.sh"
bench_setup FileComparisonBench

head -c "$bytes" /dev/urandom >"$work/left.bin"
cp "$work/left.bin" "$work/right.bin"
printf 'X' | dd of="$work/right.bin" bs=1 seek=$((bytes - 1000)) conv=notrunc status=none
cat "$work/left.bin" "$work/right.bin" >/dev/null
for side in left right; do
    for line in $(seq 0 3999); do echo "$side line $line"; done >"$work/$side.txt"
done

cmp_time=$(median_of "cmp '$work/left.bin' '$work/right.bin' >/dev/null || true")
read -r bytes_time offset < <(CORVANE_BENCH_LEFT="$work/left.bin" CORVANE_BENCH_RIGHT="$work/right.bin" \
    median_of_benchmark "$program" BM_CompareBytes offset | paste -sd' ')
diff_time=$(median_of "diff --minimal '$work/left.txt' '$work/right.txt' >/dev/null || true")
read -r rows_time rows < <(median_of_benchmark "$program" BM_LineRowsWorstCase rows | paste -sd' ')

ms() { awk -v t="$1" 'BEGIN { printf "%.1f", t * 1000 }'; }
printf '%-34s %10s %10s\n' "" "tool ms" "Corvane ms"
printf '%-34s %10s %10s  (first difference at byte %s)\n' "1 GiB files, cmp" "$(ms "$cmp_time")" \
    "$(ms "$bytes_time")" "$offset"
printf '%-34s %10s %10s  (%s rows)\n' "4,000 against 4,000 lines, diff" "$(ms "$diff_time")" "$(ms "$rows_time")" \
    "$rows"
printf 'ratio Corvane / cmp: %.2f\n' "$(ratio "$bytes_time" "$cmp_time")"
printf 'ratio Corvane / diff --minimal: %.2f\n' "$(ratio "$rows_time" "$diff_time")"
