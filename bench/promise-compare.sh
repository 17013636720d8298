#!/usr/bin/env bash
# A server file fetched for a drop against OpenSSH's sftp get, in the same run: one file (1 GiB unless
# CORVANE_BENCH_SIZE_MIB says otherwise) fetched over SFTP into a Promises folder. Prints each median time
# and the ratio of times (Corvane over sftp; below 1: Corvane is faster).
#
#   bench/promise-compare.sh     needs a build (build/bench/PromiseBench) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run each pair in turn. Every copy is checked against the original.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${CORVANE_BENCH_SIZE_MIB:-1024}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare promise PromiseBench

bench_make_original original.bin source.bin
promises="$local_dir/Promises"
export CORVANE_BENCH_PROMISE_SFTP="$remote_dir/source.bin" CORVANE_BENCH_PROMISE_FOLDER="$promises"

openssh_get() {
    echo "get $remote_dir/source.bin $local_dir/copy.bin" >"$local_dir/batch"
    sftp "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" -b "$local_dir/batch" "$account"
}

for ((round = 0; round < rounds; round++)); do
    cat "$original" >/dev/null
    rm -rf "$promises" "$local_dir/copy.bin"
    record "Corvane fetch" "$(benchmark_seconds PromiseFetchSftp)"
    same_as_original "$promises/copy.bin"
    rm -rf "$promises"
    record "sftp get" "$(seconds_of openssh_get)"
    same_as_original "$local_dir/copy.bin"
    rm -f "$local_dir/copy.bin"
done

bench_report '
size_mib = float(sys.argv[1])
print(f"promised file, a {size_mib:.0f} MiB fetch over SFTP (median of {sys.argv[2]} rounds)")
ours, theirs = rows["Corvane fetch"], rows["sftp get"]
print(f"  Corvane fetch {ours:8.3f} s   sftp get {theirs:8.3f} s   ratio {ours / theirs:5.2f}")
' "$size_mib" "$rounds"
