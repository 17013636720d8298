#!/usr/bin/env bash
# The preview cache against the standard tools, in the same run: one file (100 MiB unless CORVANE_BENCH_SIZE_MIB
# says otherwise) fetched into the cache over SFTP against OpenSSH's sftp get, and over plain FTP against curl;
# and a cache of 5,000 files older than a day pruned against find -delete. Prints each median time and the
# ratio of times (Corvane over the tool; below 1: Corvane is faster).
#
#   bench/preview-compare.sh     needs a build (build/bench/PreviewBench) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run each pair in turn. Every copy is checked against the original.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${CORVANE_BENCH_SIZE_MIB:-100}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare preview PreviewBench

bench_make_original original.bin source.bin
ftp_name="corvane-preview-bench-$$.bin"
cp "$original" "$CORVANE_TEST_FTP_ROOT/$ftp_name"
cache="$local_dir/PreviewCache"
prune_dir="$local_dir/prune"
(umask 077 && printf 'machine %s login %s password %s\n' "$CORVANE_TEST_FTP_HOST" "$CORVANE_TEST_FTP_USER" \
    "$(cat "$CORVANE_TEST_FTP_PASSWORD_FILE")" >"$local_dir/netrc")
trap 'rm -f "$CORVANE_TEST_FTP_ROOT/$ftp_name"; bench_cleanup' EXIT
export CORVANE_BENCH_PREVIEW_CACHE="$cache" CORVANE_BENCH_PREVIEW_SFTP="$remote_dir/source.bin"
export CORVANE_BENCH_PREVIEW_FTP="/$ftp_name" CORVANE_BENCH_PREVIEW_PRUNE="$prune_dir"

openssh_get() {
    echo "get $remote_dir/source.bin $local_dir/copy.bin" >"$local_dir/batch"
    sftp "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" -b "$local_dir/batch" "$account"
}
curl_get() {
    curl --silent --show-error --netrc-file "$local_dir/netrc" -o "$local_dir/copy.bin" \
        "ftp://$CORVANE_TEST_FTP_HOST:$CORVANE_TEST_FTP_PORT_PLAIN/$ftp_name"
}
# 5,000 small files last used two days ago.
make_old_cache() {
    rm -rf "$prune_dir" && mkdir -p "$prune_dir"
    "$python" - "$prune_dir" <<'PY'
import os, sys, time
old = time.time() - 2 * 86400
for n in range(5000):
    path = os.path.join(sys.argv[1], f"{n:024x}-file{n}.txt")
    with open(path, "wb") as f:
        f.write(b"x" * 100)
    os.utime(path, (old, old))
PY
}
find_delete() { find "$prune_dir" -mindepth 1 -maxdepth 1 -mmin +1440 -delete; }

for ((round = 0; round < rounds; round++)); do
    cat "$original" >/dev/null
    rm -rf "$cache" "$local_dir/copy.bin" && mkdir -p "$cache"
    record "Corvane SFTP fetch" "$(benchmark_seconds PreviewFetchSftp)"
    same_as_original "$cache/copy"
    record "sftp get" "$(seconds_of openssh_get)"
    same_as_original "$local_dir/copy.bin"
    rm -rf "$cache" "$local_dir/copy.bin" && mkdir -p "$cache"
    record "Corvane FTP fetch" "$(benchmark_seconds PreviewFetchFtp)"
    same_as_original "$cache/copy"
    record "curl" "$(seconds_of curl_get)"
    same_as_original "$local_dir/copy.bin"
    make_old_cache
    record "Corvane prune" "$(benchmark_seconds PreviewPrune)"
    [[ -z "$(ls -A "$prune_dir")" ]] || { echo "preview-compare: the prune left files" >&2; exit 1; }
    make_old_cache
    record "find -delete" "$(seconds_of find_delete)"
done

bench_report '
size_mib = float(sys.argv[1])
print(f"preview cache, {size_mib:.0f} MiB fetches and a 5,000-file prune (median of {sys.argv[2]} rounds)")
for ours, theirs in [("Corvane SFTP fetch", "sftp get"), ("Corvane FTP fetch", "curl"),
                     ("Corvane prune", "find -delete")]:
    print(f"  {ours:20} {rows[ours]:8.3f} s   {theirs:14} {rows[theirs]:8.3f} s   ratio {rows[ours] / rows[theirs]:5.2f}")
' "$size_mib" "$rounds"
