#!/usr/bin/env bash
# The queue model's headroom: how many progress and state events the GUI thread applies per second to 10,000
# rows with a list view attached (build/bench/QueueModelBench, BM_QueueModelEvents), against how many the real
# queue emits while it moves 10,000 files of 4 KiB local→local and to the test sshd through the model. Beside
# them, for scale, the same files copied by cp -r and uploaded by OpenSSH's sftp (put -r).
#
#   bench/queue-model-compare.sh        needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_FILES and CORVANE_BENCH_FILE_BYTES change the files; CORVANE_BENCH_ROUNDS (default 3) rounds
# run every contender in turn and the median of each is reported. The goal: the model takes at least ten
# times the queue's own event rate, with no single stall of the GUI thread above 50 ms.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${CORVANE_BENCH_FILES:-10000}"
file_bytes="${CORVANE_BENCH_FILE_BYTES:-4096}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare queue-model QueueModelBench

tree="$local_dir/tree"
echo "queue-model-compare: making $files files of $file_bytes bytes ..." >&2
"$python" -c 'import os, sys
os.makedirs(sys.argv[1])
for n in range(int(sys.argv[2])):
    open(os.path.join(sys.argv[1], "file-%06d" % n), "wb").write(os.urandom(int(sys.argv[3])))' "$tree" "$files" "$file_bytes"
sync

local_target="$local_dir/model-copy"
remote_target="$remote_dir/model-upload"
mkdir "$local_target" "$remote_target"
chown "$CORVANE_TEST_SSH_USER" "$remote_target"
export CORVANE_BENCH_TREE="$tree" CORVANE_BENCH_LOCAL_TARGET="$local_target" CORVANE_BENCH_SFTP_TARGET="$remote_target"

# Every counter of the benchmark NAME, as KEY VALUE lines ("seconds" is its real time).
counters_of() {
    "$program" --benchmark_filter="^$1/" --benchmark_format=json | "$python" -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
if "error_message" in b:
    sys.exit("queue-model-compare: " + b["error_message"])
print("seconds", b["real_time"] / 1000)
for key in ("refresh_ms", "updates_per_second", "worst_stall_ms", "events_per_second"):
    if key in b:
        print(key, b[key])'
}
record_counters() {
    local key value
    while read -r key value; do record "$1/$key" "$value"; done < <(counters_of "$2")
}

cp_and_sync() { cp -r "$tree" "$local_dir/cp" && sync; }
openssh_sftp_put() {
    echo "put -r $tree $remote_dir/sftp" >"$local_dir/batch"
    sftp "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" -b "$local_dir/batch" "$account"
}

for ((round = 1; round <= rounds; round++)); do
    echo "queue-model-compare: round $round of $rounds ..." >&2
    record_counters model BM_QueueModelEvents
    rm -rf "$local_dir/cp" "$remote_dir/sftp"
    t=$(seconds_of cp_and_sync) && record "local/cp -r + sync" "$t"
    record_counters local BM_QueueEventRateLocal
    t=$(seconds_of openssh_sftp_put) && record "upload/OpenSSH sftp put -r" "$t"
    record_counters upload BM_QueueEventRateSftp
done

bench_report '
files, size, rounds = sys.argv[1], sys.argv[2], sys.argv[3]
model = rows["model/updates_per_second"]
print(f"queue model, 10,000 rows with a list view (median of {rounds} rounds)")
print("  events applied      %10.0f /s" % model)
print("  worst stall         %10.1f ms" % rows["model/worst_stall_ms"])
print("  full refresh        %10.1f ms" % rows["model/refresh_ms"])
print(f"the real queue through the model, {files} files of {size} bytes")
for route, tool in (("local", "cp -r + sync"), ("upload", "OpenSSH sftp put -r")):
    rate = rows[route + "/events_per_second"]
    print("  %-7s queue %7.2f s, %8.0f events/s, worst stall %6.1f ms; %s %7.2f s; headroom %.1f" % (
        route, rows[route + "/seconds"], rate, rows[route + "/worst_stall_ms"], tool, rows[route + "/" + tool],
        model / rate))
' "$files" "$file_bytes" "$rounds"
