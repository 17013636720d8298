#!/usr/bin/env bash
# Compares the two-way baseline's trip through the state store with the sqlite3 tool doing the same: the
# 100,000 rows of TwoWaySyncBench's baseline put into a sync_baselines table of the same schema (WAL, full
# sync) with .import, and read back with one SELECT. Also prints the time to plan 100,000 paths against that
# baseline, which has no peer. Medians of REPEAT runs (default 5); the ratio is Corvane / sqlite3 (below 1
# means Corvane was faster). The sqlite3 times include starting the tool (a few milliseconds) and, for the
# import, reading the CSV text. Needs a built tree (scripts/build.sh); the work folder is made with mktemp
# under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${REPEAT:-5}"
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed" >&2 && exit 1; }

source "$root/bench/compare-support.sh"
bench_setup TwoWaySyncBench

"$program" --benchmark_repetitions="$repeat" --benchmark_format=json --benchmark_out_format=json \
    --benchmark_out="$work/result.json" >/dev/null

/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
with open(f"{work}/rows.csv", "w") as out:
    for index in range(100000):
        size, time = 1000 + index % 1000, 1700000000 + index
        out.write(f"bench,folder-{index // 100}/file-{index}.dat,{size},{time},{size},{time}\n")
PY
cat >"$work/schema.sql" <<'SQL'
PRAGMA journal_mode = WAL;
CREATE TABLE sync_baselines (pair TEXT NOT NULL, path TEXT NOT NULL, a_size INTEGER, a_mtime INTEGER,
    b_size INTEGER, b_mtime INTEGER, PRIMARY KEY (pair, path));
SQL
sqlite3 "$work/peer.sqlite" <"$work/schema.sql" >/dev/null

import_time=$(median_of "sqlite3 '$work/peer.sqlite' -cmd 'PRAGMA synchronous = FULL' \
    \"DELETE FROM sync_baselines WHERE pair = 'bench'\" '.import --csv $work/rows.csv sync_baselines' >/dev/null")
select_time=$(median_of "sqlite3 '$work/peer.sqlite' \"SELECT * FROM sync_baselines WHERE pair = 'bench'\" >/dev/null")

/usr/bin/python3 - "$work/result.json" "$import_time" "$select_time" <<'PY'
import json, statistics, sys
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"], []).append(b["real_time"] * scale[b["time_unit"]])
ours = {name: statistics.median(times) for name, times in runs.items()}
peers = {"BM_BaselineSave": float(sys.argv[2]), "BM_BaselineLoad": float(sys.argv[3])}
print("plan 100000 paths against the baseline   corvane %8.3f s" % ours["BM_TwoWayPlan"])
for name, label in [("BM_BaselineSave", "save (peer: .import)"), ("BM_BaselineLoad", "load (peer: SELECT)")]:
    print("%-40s corvane %8.3f s   sqlite3 %8.3f s   ratio %.2f" % (label, ours[name], peers[name], ours[name] / peers[name]))
PY
