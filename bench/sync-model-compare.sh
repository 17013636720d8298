#!/usr/bin/env bash
# Times the synchronisation model's scan of FILES files (default 10000) in FOLDERS folders (default 1000),
# from scan() until the plan is on the GUI thread (build/bench/SyncModelBench), beside `find -printf` of
# the same sizes and times: on this computer against `find`, and on the test sshd over SFTP against
# `ssh … find` of the same tree. It also times the two-way re-check of the plan of the local tree against
# the server's (one stat of each side of every file). Each figure is the median of CORVANE_BENCH_ROUNDS
# runs (default 3), on a warm cache; the ratios are Corvane / the tool (below 1: Corvane was faster).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${FILES:-10000}"
folders="${FOLDERS:-1000}"

source "$root/bench/ssh-bench-setup.sh"
bench_prepare sync-model SyncModelBench

echo "preparing $files files in $folders folders here and on the server ..."
"$python" - "$local_dir/tree" "$files" "$folders" <<'PY'
import os, sys
root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per_folder = files // folders
for folder in range(folders):
    path = os.path.join(root, "folder-%d" % (folder // 10), "sub-%d" % folder)
    os.makedirs(path)
    for index in range(per_folder):
        with open(os.path.join(path, "file-%d.dat" % index), "wb") as out:
            out.write(b"x" * (100 + index))
PY
mkdir "$local_dir/empty"
cp -a "$local_dir/tree" "$remote_dir/tree"
chown -R "$CORVANE_TEST_SSH_USER" "$remote_dir/tree"

find "$local_dir/tree" -printf '%s %T@ %p\n' >/dev/null # warms the cache
for _ in $(seq "$rounds"); do
    record "find" "$(seconds_of find "$local_dir/tree" -printf '%s %T@ %p\n')"
    record "ssh find" "$(seconds_of ssh "${ssh_options[@]}" -p "$CORVANE_TEST_SSH_PORT" "$account" \
        find "$remote_dir/tree" -printf "'%s %T@ %p\n'")"
done
export QT_QPA_PLATFORM=offscreen CORVANE_BENCH_SYNC_LOCAL="$local_dir/tree" \
    CORVANE_BENCH_SYNC_EMPTY="$local_dir/empty" CORVANE_BENCH_SYNC_REMOTE="$remote_dir/tree"
"$program" --benchmark_repetitions="$rounds" --benchmark_format=json --benchmark_out_format=json \
    --benchmark_out="$local_dir/result.json" >/dev/null

bench_report '
import json
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
if any("error_message" in b for b in runs):
    sys.exit("sync-model-compare: " + next(b["error_message"] for b in runs if "error_message" in b))
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
def median(name):
    return statistics.median(b["real_time"] * scale[b["time_unit"]] for b in runs if b["name"].startswith(name + "/"))
local, sftp, recheck = median("BM_ScanLocal"), median("BM_ScanSftp"), median("BM_RecheckBothWays")
files = int(next(b["files"] for b in runs if b["name"].startswith("BM_ScanLocal/")))
print("%-44s %10s" % ("", "seconds"))
print("%-44s %10.3f" % ("find -printf (this computer)", rows["find"]))
print("%-44s %10.3f" % ("Corvane scan, this computer (%d files)" % files, local))
print("%-44s %10.3f" % ("ssh ... find -printf (test sshd)", rows["ssh find"]))
print("%-44s %10.3f" % ("Corvane scan over SFTP", sftp))
print("%-44s %10.3f" % ("Corvane two-way re-check (local + SFTP)", recheck))
print("ratio scan / find, this computer:  %.2f" % (local / rows["find"]))
print("ratio scan / ssh find, over SFTP:  %.2f" % (sftp / rows["ssh find"]))
print("re-check per file (two stats):     %.3f ms" % (recheck / files * 1000))
' "$local_dir/result.json"
