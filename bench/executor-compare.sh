#!/usr/bin/env bash
# One file (1 GiB unless CORVANE_BENCH_SIZE_MIB says otherwise) through the transfer executor beside the
# standard tools, in the same run, with the ratios of the times (below 1: Corvane was faster):
#   a local copy                 the executor (build/bench/ExecutorBench)  against  cp + sync
#   a download over SFTP         the executor from the test sshd           against  OpenSSH sftp (get)
# and what the checkpoints cost: each executor run again with checkpoints turned off (a sync and a stored
# offset every 8 MiB against none), as a ratio that should stay within a few percent of 1.
#
#   bench/executor-compare.sh        needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run every contender in turn; the median time of each is reported.
# Every copy is compared with its original (cmp, or SHA-256 in the program). The test servers are started when they are not running,
# and stopped again at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${CORVANE_BENCH_SIZE_MIB:-1024}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare executor ExecutorBench

bench_make_original source.bin remote.bin
sync

export CORVANE_BENCH_FILE="$original" CORVANE_BENCH_SFTP_REMOTE="$remote_dir/remote.bin"
local_copy="$original.executor-copy"
downloaded="$local_dir/remote.bin.executor-copy"

cp_and_sync() { cp "$original" "$local_dir/cp.bin" && sync; }

openssh_sftp_get() {
    echo "get $remote_dir/remote.bin $local_dir/sftp.bin" >"$local_dir/batch"
    sftp "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" -b "$local_dir/batch" "$account"
}

# One round of a direction: the tool, then the executor with and without checkpoints. Each contender starts
# after a sync: the gigabyte the one before it removed is freed (and, where the file system is mounted with
# discard, trimmed) at the next journal commit, which would otherwise fall on the next contender's first sync.
measure() { # direction, tool's name, tool's function, the copy the tool makes, executor benchmark
    local direction=$1 tool=$2 run_tool=$3 copy=$4 benchmark=$5 t
    rm -f "$copy" && sync
    t=$(seconds_of "$run_tool") && record "$direction/$tool" "$t"
    same_as_original "$copy"
    rm -f "$copy" && sync
    # The program fails the run unless the executor completes it; it removes its copy before it returns.
    t=$(benchmark_seconds "$benchmark") && record "$direction/executor" "$t"
    sync
    t=$(benchmark_seconds "${benchmark}WithoutCheckpoints") && record "$direction/executor without checkpoints" "$t"
}

for ((round = 1; round <= rounds; round++)); do
    measure local "cp + sync" cp_and_sync "$local_dir/cp.bin" ExecutorLocalCopy
    measure download "OpenSSH sftp" openssh_sftp_get "$local_dir/sftp.bin" ExecutorSftpDownload
done
[[ ! -e $local_copy && ! -e $downloaded ]] || { echo "executor-compare: a copy was left behind" >&2; exit 1; }

bench_report '
size_mib, rounds = float(sys.argv[1]), sys.argv[2]
def show(name, seconds):
    print(f"  {name:36} {seconds:8.2f} s {size_mib / seconds:8.1f} MiB/s")
for direction, tool in (("local", "cp + sync"), ("download", "OpenSSH sftp")):
    ours, theirs, bare = (rows[f"{direction}/{k}"] for k in ("executor", tool, "executor without checkpoints"))
    print(f"{direction} copy of {size_mib:.0f} MiB (median of {rounds} rounds)")
    show(tool, theirs)
    show("executor", ours)
    show("executor without checkpoints", bare)
    print(f"  ratio executor / {tool}: {ours / theirs:.2f}")
    print(f"  ratio with / without checkpoints: {ours / bare:.3f}")
' "$size_mib" "$rounds"
