#!/usr/bin/env bash
# Compares the panes' comparison by content with the standard tools, on one pair of files of $size_mib MiB
# (1 GiB unless CORVANE_BENCH_SIZE_MIB says otherwise) that differ in their last byte:
#   - both files on this computer (build/bench/PaneCompareBench, BM_CompareContentHere) against
#     `sha256sum left right`;
#   - the right file on the test sshd over SFTP (BM_CompareContentWithServer) against OpenSSH's
#     `sftp get` of it followed by `sha256sum` of both files.
# Then the comparison by name, size and time of 10,000, 50,000 and 100,000 listed entries a side, with its
# growth. Each contender runs CORVANE_BENCH_ROUNDS times (default 3) in turn on a warm cache; medians and
# the ratios tool / Corvane are printed (above 1: Corvane was faster). Files are removed at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${CORVANE_BENCH_SIZE_MIB:-1024}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare pane-compare PaneCompareBench

bench_make_original left.bin right.bin
cp "$original" "$local_dir/right.bin"
printf 'x' | dd of="$local_dir/right.bin" bs=1 seek=$((size_mib * 1024 * 1024 - 1)) conv=notrunc status=none
cp "$local_dir/right.bin" "$remote_dir/right.bin"
chown "$CORVANE_TEST_SSH_USER" "$remote_dir/right.bin"

sftp_get_and_hash() {
    echo "get $remote_dir/right.bin $local_dir/fetched.bin" >"$local_dir/batch"
    sftp "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" -b "$local_dir/batch" "$account"
    sha256sum "$original" "$local_dir/fetched.bin"
    rm -f "$local_dir/fetched.bin"
}
corvane() {
    CORVANE_BENCH_LEFT="$original" CORVANE_BENCH_RIGHT="$local_dir/right.bin" \
        CORVANE_BENCH_REMOTE="$remote_dir/right.bin" benchmark_seconds "$1"
}

contenders=(
    "here|Corvane|corvane BM_CompareContentHere"
    "here|sha256sum of both|seconds_of sha256sum $original $local_dir/right.bin"
    "server|Corvane|corvane BM_CompareContentWithServer"
    "server|sftp get + sha256sum of both|seconds_of sftp_get_and_hash"
)
count=${#contenders[@]}
for ((round = 0; round < rounds; round++)); do
    for ((index = 0; index < count; index++)); do
        IFS='|' read -r place name command <<<"${contenders[$(((index + round) % count))]}"
        cat "$original" "$local_dir/right.bin" "$remote_dir/right.bin" >/dev/null
        read -ra words <<<"$command"
        record "$place/$name" "$("${words[@]}")"
    done
done

bench_report '
size_mib = float(sys.argv[1])
for place, label in (("here", "both files on this computer"), ("server", "the right file on the test sshd")):
    ours = rows[place + "/Corvane"]
    print(f"compare {size_mib:.0f} MiB by content, {label} (median of {sys.argv[2]} rounds)")
    for key in sorted(k for k in rows if k.startswith(place + "/")):
        seconds, name = rows[key], key.split("/", 1)[1]
        print(f"  {name:32} {seconds:8.2f} s   tool / Corvane {seconds / ours:5.2f}")
' "$size_mib" "$rounds"

echo "compare by name, size and time (in memory, marks of both sides):"
"$program" --benchmark_filter='^BM_CompareByNameSizeTime' --benchmark_format=json |
    "$python" -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("run_type") == "iteration":
        entries, ms, marked = b["name"].split("/")[1], b["real_time"], int(b["marked"])
        print(f"  {entries:>7} entries a side  {ms:8.2f} ms  {marked} marked")
    elif b.get("aggregate_name") == "BigO":
        per_entry = b["real_coefficient"]  # nanoseconds, whatever the time unit
        print(f"  growth: {per_entry:.0f} ns per entry (" + b["big_o"] + ")")
'
