#!/usr/bin/env bash
# Starts a remote edit of one file (100 MiB unless CORVANE_BENCH_SIZE_MIB says otherwise) over loopback with
# Corvane's remote-edit workspace and SFTP file service (build/bench/RemoteEditBench), and does the same work
# with OpenSSH's sftp get followed by sha256sum, against the test sshd, in the same run; prints each time and
# the ratio of speeds (above 1: Corvane is faster).
#
#   bench/remote-edit-compare.sh     needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run both in turn; the median time of each is reported. Every
# working copy is checked against the original with cmp.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${CORVANE_BENCH_SIZE_MIB:-100}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare remote-edit RemoteEditBench

bench_make_original original.bin source.bin
ssh_options+=(-P "$CORVANE_TEST_SSH_PORT")
workspace="$local_dir/RemoteEdits"

openssh_get_and_digest() {
    echo "get $remote_dir/source.bin $local_dir/copy.bin" >"$local_dir/batch"
    sftp "${ssh_options[@]}" -b "$local_dir/batch" "$account"
    sha256sum "$local_dir/copy.bin"
}

corvane_start() {
    CORVANE_BENCH_REMOTE_EDIT_REMOTE="$remote_dir/source.bin" CORVANE_BENCH_REMOTE_EDIT_ROOT="$workspace" \
        benchmark_seconds RemoteEditStart
}

for ((round = 0; round < rounds; round++)); do
    cat "$remote_dir/source.bin" >/dev/null
    rm -rf "$workspace" "$local_dir/copy.bin"
    record "Corvane remote edit start" "$(corvane_start)"
    same_as_original "$(ls "$workspace"/*/source.bin)"
    record "OpenSSH sftp get + sha256sum" "$(seconds_of openssh_get_and_digest)"
    same_as_original "$local_dir/copy.bin"
done

bench_report '
size_mib = float(sys.argv[1])
ours = rows["Corvane remote edit start"]
print(f"remote edit start of {size_mib:.0f} MiB (median of {sys.argv[2]} rounds)")
for name, seconds in sorted(rows.items()):
    print(f"  {name:30} {seconds:8.2f} s {size_mib / seconds:8.1f} MiB/s   Corvane is {seconds / ours:5.2f}x its speed")
' "$size_mib" "$rounds"
