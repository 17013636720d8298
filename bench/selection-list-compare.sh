#!/usr/bin/env bash
# Compares the listing export and the loading of a selection list with the standard tools, on a folder of
# COUNT empty files (default 100000):
#   exporting its listing as text (listed, rendered and written) against `ls -l > file`;
#   loading a list of about 4 MB (every other listed name and as many names that are not there) against
#   `grep -Fxf list names`.
# Each side is timed REPEAT times (default 5) and the median is printed, with the ratio Corvane / tool (below
# 1 means Corvane was faster). Needs a built tree; the work folder is made with mktemp under $TMPDIR.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${COUNT:-100000}"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup SelectionListBench

make_empty_entries "$work/folder" "$count"
ls "$work/folder" >"$work/names"
/usr/bin/python3 - "$work/names" >"$work/list" <<'PY'
import sys
names = open(sys.argv[1]).read().split("\n")[:-1]
out, size, i = [], 0, 0
while size < 3_990_000:
    line = names[i % len(names)] if i % 2 == 0 else f"missing-{i:09d}"
    out.append(line)
    size += len(line) + 1
    i += 1
sys.stdout.write("\n".join(out))
PY

export CORVANE_BENCH_FOLDER="$work/folder" CORVANE_BENCH_LIST="$work/list" CORVANE_BENCH_NAMES="$work/names"
export_time=$(median_of_benchmark "$program" BM_ExportListing)
load_time=$(median_of_benchmark "$program" BM_LoadList)
ls_time=$(median_of "ls -l '$work/folder' >'$work/ls.txt'")
grep_time=$(median_of "grep -Fxf '$work/list' '$work/names' >/dev/null")

printf '\n%-44s %-12s %s\n' "$count entries, list of $(stat -c %s "$work/list") bytes" "seconds" "ratio"
printf '%-44s %-12s %.2f (ls -l > file: %s s)\n' "export listing as text" "$export_time" \
    "$(ratio "$export_time" "$ls_time")" "$ls_time"
printf '%-44s %-12s %.2f (grep -Fxf: %s s)\n' "load selection list" "$load_time" \
    "$(ratio "$load_time" "$grep_time")" "$grep_time"
