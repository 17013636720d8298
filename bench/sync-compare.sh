#!/usr/bin/env bash
# Compares planning a one-way synchronisation with rsync's dry run over the same two trees: FILES files
# (default 100000) in FOLDERS folders (default 1000), a tenth of them one byte longer at the destination.
# Corvane's figure is the planning alone (SyncPlanBench lists both trees once beforehand); rsync's includes
# listing both trees on disk (`rsync -rn --delete`, warm cache). Each side is timed REPEAT times (default 5)
# and the median wall time is printed, with the ratio Corvane / rsync. Needs a built tree (scripts/build.sh);
# the work folder is made with mktemp under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${FILES:-100000}"
folders="${FOLDERS:-1000}"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup SyncPlanBench

echo "preparing $files files in $folders folders on each side in $work ..."
/usr/bin/python3 - "$work" "$files" "$folders" <<'PY'
import os, sys
work, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per_folder = files // folders
for side in ("source", "destination"):
    for folder in range(folders):
        path = os.path.join(work, side, "folder-%d" % folder)
        os.makedirs(path)
        for index in range(per_folder):
            name = os.path.join(path, "file-%d.dat" % index)
            size = 1000 + index + (1 if side == "destination" and index % 10 == 0 else 0)
            with open(name, "wb") as out:
                out.truncate(size)
            os.utime(name, (1700000000, 1700000000))
PY

rsync -rn --delete "$work/source/" "$work/destination/" >/dev/null # warms the cache
rsync_time=$(median_of "rsync -rn --delete '$work/source/' '$work/destination/' >/dev/null")

CORVANE_BENCH_SYNC_SOURCE="$work/source" CORVANE_BENCH_SYNC_DESTINATION="$work/destination" \
    "$program" --benchmark_repetitions="$repeat" --benchmark_format=json --benchmark_out_format=json \
    --benchmark_out="$work/result.json" >/dev/null
plan_time=$(/usr/bin/python3 - "$work/result.json" <<'PY'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
print("%.6f" % statistics.median(b["real_time"] * scale[b["time_unit"]] for b in runs))
PY
)

printf 'planning (Corvane, listings already made)   %s s\n' "$plan_time"
printf 'rsync -rn --delete (lists both trees too)   %s s\n' "$rsync_time"
printf 'ratio Corvane / rsync                       %s\n' "$(ratio "$plan_time" "$rsync_time")"
