#!/usr/bin/env bash
# Times a pane's full list over a local folder of ENTRIES entries (default 100000) under Xvfb
# (build/bench/PaneListBench: listing and rows reset, first paint, scroll to the last row painted, resident
# memory added after the list and at its peak, also per entry) beside `ls -l` of the same folder. Each side
# runs REPEAT times (default 3); the medians and the ratio Corvane (listing to first paint) / ls -l are
# printed. Needs the PaneListBench target built and xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
entries="${ENTRIES:-100000}"
repeat="${REPEAT:-3}"

source "$root/bench/compare-support.sh"
bench_setup PaneListBench

echo "preparing $entries entries in $work/list ..."
make_empty_entries "$work/list" "$entries" .txt
ls -l "$work/list" >/dev/null # warms the cache

ls_time=$(median_of "ls -l '$work/list' >/dev/null")
CORVANE_BENCH_FOLDER="$work/list" xvfb-run -a -s "-screen 0 1280x1024x24" "$program" \
    --benchmark_format=json --benchmark_out="$work/result.json" --benchmark_out_format=json >/dev/null 2>&1

/usr/bin/python3 - "$work/result.json" "$ls_time" <<'PY'
import json, sys
bench = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"][0]
ls_time = float(sys.argv[2])
shown = bench["listing_s"] + bench["first_paint_s"]
print("%d rows" % bench["rows"])
print("%-34s %10.3f s" % ("ls -l", ls_time))
print("%-34s %10.3f s" % ("listing and rows reset", bench["listing_s"]))
print("%-34s %10.3f s" % ("first paint", bench["first_paint_s"]))
print("%-34s %10.3f s" % ("scroll to the end, painted", bench["scroll_to_end_s"]))
mib = 1024.0 * 1024.0
print("%-34s %10.1f MiB %6.0f B/entry" % ("resident memory added", bench["resident_MiB"],
                                          bench["resident_MiB"] * mib / bench["rows"]))
print("%-34s %10.1f MiB %6.0f B/entry" % ("peak resident memory added", bench["peak_MiB"],
                                          bench["peak_MiB"] * mib / bench["rows"]))
print("ratio Corvane (listing to first paint) / ls -l: %.2f" % (shown / ls_time))
PY
