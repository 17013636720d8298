#!/usr/bin/env bash
# Compares the pane's visible entries with GNU `sort -V` on the same NAMES names (default 20000):
#   sorting a new listing by name (PreparedListing: collation keys once per name) against `sort -V`,
#   sorting it by size, and the filter typed into the filter field ("report", six keystrokes).
# Each side is timed REPEAT times (default 5) and the median is printed, with the ratio Corvane / sort
# (below 1 means Corvane was faster). Needs a built tree; the work folder is made with mktemp under $TMPDIR.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${NAMES:-20000}"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup PaneVisibleBench

/usr/bin/python3 - "$count" >"$work/names" <<'PY'
import random, sys
random.seed(20000)
stems = ["Report", "photo", "IMG_", "notes", "Backup", "draft", "build", "Zeitplan", "r\u00e9sum\u00e9"]
extensions = [".txt", ".JPG", ".pdf", ".tar.gz", "", ".md"]
for i in range(int(sys.argv[1])):
    print(f"{random.choice(stems)}{random.randrange(5000)}-{i}{random.choice(extensions)}")
PY

now_ns() { date +%s%N; }
median_of() {
    local times=() start end
    for _ in $(seq "$repeat"); do
        start=$(now_ns)
        bash -c "$1"
        end=$(now_ns)
        times+=("$(((end - start)))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.6f\n", t[int((NR + 1) / 2)] / 1e9 }'
}

export CORVANE_BENCH_NAMES="$work/names"
"$program" --benchmark_repetitions="$repeat" --benchmark_format=json --benchmark_out_format=json \
    --benchmark_out="$work/result.json" >/dev/null
median() {
    /usr/bin/python3 - "$work/result.json" "$1" <<'PY'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_type") == "iteration" and b["name"].split("/")[0] == sys.argv[2]]
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
print("%.6f" % statistics.median(b["real_time"] * scale[b["time_unit"]] for b in runs))
PY
}
sort_time=$(median_of "LC_ALL=C.UTF-8 sort -V '$work/names' >/dev/null")
name_time=$(median BM_SortByName)
size_time=$(median BM_SortBySize)
filter_time=$(median BM_FilterTyping)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

printf '\n%-36s %-14s %s\n' "$count names" "seconds" "ratio to sort -V (${sort_time} s)"
printf '%-36s %-14s %.2f\n' "sort by name (new listing)" "$name_time" "$(ratio "$name_time" "$sort_time")"
printf '%-36s %-14s %.2f\n' "sort by size (new listing)" "$size_time" "$(ratio "$size_time" "$sort_time")"
printf '%-36s %-14s %.2f\n' "filter typed, six keystrokes" "$filter_time" "$(ratio "$filter_time" "$sort_time")"
