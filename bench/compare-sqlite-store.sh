#!/usr/bin/env bash
# Compares the state store's bulk path with the same work done by the sqlite3 tool: 10,000 transfer items
# saved in one transaction (the same upsert, the same JSON snapshot text, the same WAL and full-sync
# settings) and read back. Prints both times and the ratio store/sqlite3 for each; below 1 means the store
# is faster. The sqlite3 times include starting the tool (a few milliseconds).
#
#   bench/compare-sqlite-store.sh [build folder]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
bench="$build/bench/SQLiteStoreBench"
[[ -x $bench ]] || { echo "build $bench first" >&2 && exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed" >&2 && exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bench" --benchmark_format=json --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    >"$work/store.json"

# The schema of the two tables as a migrated file has them, and the work as SQL text.
/usr/bin/python3 - "$work" <<'PY'
import sys, uuid
work = sys.argv[1]
job = str(uuid.uuid4()).upper()
with open(f"{work}/schema.sql", "w") as out:
    out.write("""PRAGMA journal_mode = WAL;
CREATE TABLE jobs (id TEXT PRIMARY KEY, direction TEXT NOT NULL, host TEXT NOT NULL, port INTEGER NOT NULL,
  protocol TEXT NOT NULL, source_roots TEXT NOT NULL, destination_root TEXT NOT NULL,
  conflict_policy TEXT NOT NULL, state TEXT NOT NULL, created_at INTEGER NOT NULL,
  operation TEXT NOT NULL DEFAULT 'copy', remote INTEGER NOT NULL DEFAULT 1,
  source_local INTEGER NOT NULL DEFAULT 0);
CREATE TABLE items (id TEXT PRIMARY KEY, job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
  source_path TEXT NOT NULL, target_path TEXT NOT NULL, partial_path TEXT, snapshot TEXT,
  state TEXT NOT NULL, verified_offset INTEGER NOT NULL DEFAULT 0, verification_level TEXT NOT NULL,
  total_bytes INTEGER);
CREATE INDEX items_by_job ON items (job_id);
""")
    out.write(f"INSERT INTO jobs VALUES ('{job}', 'upload', 'bench.example', 22, 'sftp', '[\"/data\"]', "
              "'/srv/in', 'ask', 'queued', 1700000000, 'copy', 1, 1);\n")
with open(f"{work}/save.sql", "w") as out:
    out.write("PRAGMA synchronous = FULL;\nPRAGMA foreign_keys = ON;\nBEGIN IMMEDIATE;\n")
    for index in range(10000):
        name = f"file-{index}.bin"
        snapshot = '{"modifiedAt":%d.0,"size":%d}' % (1700000000 + index - 978307200, index * 1024)
        out.write("INSERT INTO items (id, job_id, source_path, target_path, partial_path, snapshot, state, "
                  "verified_offset, verification_level, total_bytes) VALUES "
                  f"('{str(uuid.uuid4()).upper()}', '{job}', '/data/{name}', '/srv/in/{name}', NULL, "
                  f"'{snapshot}', 'queued', 0, 'unverified', {index * 1024}) ON CONFLICT(id) DO UPDATE SET "
                  "target_path = excluded.target_path, partial_path = excluded.partial_path, "
                  "snapshot = excluded.snapshot, state = excluded.state, "
                  "verified_offset = excluded.verified_offset, "
                  "verification_level = excluded.verification_level, total_bytes = excluded.total_bytes;\n")
    out.write("COMMIT;\n")
with open(f"{work}/load.sql", "w") as out:
    out.write(f"SELECT * FROM items WHERE job_id = '{job}' ORDER BY rowid;\n")
PY

# Median of five timed runs of one sqlite3 invocation, in milliseconds.
time_sqlite() {
    local what=$1 runs=()
    for _ in 1 2 3 4 5; do
        rm -f "$work/cli.sqlite"*
        sqlite3 "$work/cli.sqlite" <"$work/schema.sql" >/dev/null
        [[ $what == load ]] && sqlite3 "$work/cli.sqlite" <"$work/save.sql" >/dev/null
        local start end
        start=$(date +%s%N)
        sqlite3 "$work/cli.sqlite" <"$work/$what.sql" >/dev/null
        end=$(date +%s%N)
        runs+=("$(((end - start) / 1000))")
    done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 3p
}
save_us=$(time_sqlite save)
load_us=$(time_sqlite load)

/usr/bin/python3 - "$work/store.json" "$save_us" "$load_us" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
median = {b["run_name"]: b["real_time"] for b in report["benchmarks"] if b.get("aggregate_name") == "median"}
store_save = median["BM_SaveItemsInOneTransaction/real_time"]
store_load = median["BM_LoadItems/real_time"]
cli_save = int(sys.argv[2]) / 1000
cli_load = int(sys.argv[3]) / 1000
print("10,000 items             store (ms)   sqlite3 (ms)   ratio store/sqlite3")
print(f"save in one transaction  {store_save:10.1f}   {cli_save:12.1f}   {store_save / cli_save:8.2f}")
print(f"load back                {store_load:10.1f}   {cli_load:12.1f}   {store_load / cli_load:8.2f}")
PY
