#!/usr/bin/env bash
# Compares planning a batch rename (build/bench/RenamePlanBench: 10,000 names, template "[N].[E]", the
# regular-expression find "img_(\d+)" replaced by "photo-$1", ignoring case, plus every collision check)
# with `perl -pe` doing only the substitution over the same 10,000 names. Each side runs REPEAT times
# (default 5); the medians and the ratio Corvane / perl are printed. The plan must stay well within 16 ms.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup RenamePlanBench

for i in $(seq 1 10000); do printf 'IMG_%05d.JPG\n' "$i"; done >"$work/names"

perl_time=$(median_of "perl -pe 's/img_(\\d+)/photo-\$1/gi' '$work/names' >/dev/null")
read -r ours_time ours_renamed < <(median_of_benchmark "$program" 'BM_RenamePlan/10000' renamed | paste -sd' ')
ours_1000=$(median_of_benchmark "$program" 'BM_RenamePlan/1000')

printf '%-34s %10s\n' "names" "ms"
printf '%-34s %10.2f\n' "perl -pe, 10000 names" "$(awk -v t="$perl_time" 'BEGIN { print t * 1000 }')"
printf '%-34s %10.2f   (%s to rename)\n' "Corvane plan, 10000 names" \
    "$(awk -v t="$ours_time" 'BEGIN { print t * 1000 }')" "$ours_renamed"
printf '%-34s %10.2f\n' "Corvane plan, 1000 names" "$(awk -v t="$ours_1000" 'BEGIN { print t * 1000 }')"
printf 'ratio Corvane / perl (10000 names): %.2f\n' "$(ratio "$ours_time" "$perl_time")"
