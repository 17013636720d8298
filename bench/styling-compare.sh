#!/usr/bin/env bash
# Compares the styling lookup with grep -c -E on the same names (bench/StylingRulesBench.cpp):
#   the suggested set's first matching rule over 100,000 names of a listing, against one grep of the
#   equivalent anchored, case-insensitive patterns (it counts the names that some rule styles);
#   the mask "*a*a*a*a*b" over long names that never match, against grep -c -E '^.*a.*a.*a.*a.*b$'.
# Each side runs REPEAT times (default 5); the medians and the ratio Corvane / grep are printed (below 1
# means Corvane was faster). Needs a built tree (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup StylingRulesBench

/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
extensions = ["txt", "JPG", "tar.gz", "rs", "mkv", "markdown", "o", "json", "PDF", "bak"]
with open(work + "/names", "w") as f:
    for i in range(100000):
        f.write("file-%d Report.%s\n" % (i, extensions[i % 10]))
with open(work + "/long-names", "w") as f:
    for i in range(1000):
        f.write("a" * (200 + i % 50) + "-%d\n" % i)
PY

# The suggested set as one extended regular expression: each pattern "*.x" is a name ending in ".x".
suggested='\.(zip|tar|gz|7z|rar|png|jpg|jpeg|gif|heic|tiff|mp4|mov|mkv|avi|m4v|swift|c|h|py|js|ts|rb|go|rs|md|txt|rtf|pdf)$'
stars='^.*a.*a.*a.*a.*b$'

export CORVANE_BENCH_NAMES="$work/names" CORVANE_BENCH_LONG_NAMES="$work/long-names"
grep_suggested=$(median_of "grep -c -i -E '$suggested' '$work/names' >/dev/null")
grep_suggested_count=$(grep -c -i -E "$suggested" "$work/names" || true)
read -r ours_suggested ours_suggested_count < <(median_of_benchmark "$program" BM_FirstRuleSuggested styled | paste -sd' ')
grep_stars=$(median_of "grep -c -E '$stars' '$work/long-names' >/dev/null")
grep_stars_count=$(grep -c -E "$stars" "$work/long-names" || true)
read -r ours_stars ours_stars_count < <(median_of_benchmark "$program" BM_ManyStarMask styled | paste -sd' ')

printf '\n%-40s %-26s %-26s %s\n' "lookup" "grep -c -E" "Corvane" "ratio Corvane/grep"
printf '%-40s %-26s %-26s %.2f\n' "suggested set, 100000 names" "$grep_suggested s ($grep_suggested_count)" \
    "$ours_suggested s ($ours_suggested_count)" "$(ratio "$ours_suggested" "$grep_suggested")"
printf '%-40s %-26s %-26s %.2f\n' "*a*a*a*a*b, 1000 names of ~225 chars" "$grep_stars s ($grep_stars_count)" \
    "$ours_stars s ($ours_stars_count)" "$(ratio "$ours_stars" "$grep_stars")"
