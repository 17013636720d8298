#!/usr/bin/env bash
# Many small files as one job through the transfer queue beside the standard tools, in the same run, with the
# ratios of the times (below 1: Corvane was faster):
#   a local copy     the queue (build/bench/QueueBench)          against  cp -r + sync
#   an upload        the queue to the test sshd over SFTP        against  OpenSSH sftp (put -r) and scp -r
#   a download       the queue from the test sshd over SFTP      against  OpenSSH sftp (get -r) + sync
#   an FTP upload    the queue to the test vsftpd (plain FTP)    against  curl, one session, a list of uploads
#   an FTP download  the queue from the test vsftpd              against  curl, one session, a list of
#                                                                         downloads, + sync
# By default 10,000 files of 4 KiB (CORVANE_BENCH_FILES, CORVANE_BENCH_FILE_BYTES). The queue stores every
# job, item and intent in its database with full syncs and syncs each finished file, as the application does;
# cp -r is followed by one sync so that its files are on disk too.
#
#   bench/queue-compare.sh        needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run every contender in turn; the median time of each is reported.
# CORVANE_BENCH_FTP=no leaves the two FTP routes out.
# CORVANE_BENCH_EARLIER names another QueueBench program (an earlier build, say); it then runs beside this
# build's in every round, and its times and ratios are reported too.
# Every copy is compared with the originals (diff -r). The test servers are started when they are not
# running, and stopped again at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${CORVANE_BENCH_FILES:-10000}"
earlier="${CORVANE_BENCH_EARLIER:-}"
with_ftp="${CORVANE_BENCH_FTP:-yes}"
file_bytes="${CORVANE_BENCH_FILE_BYTES:-4096}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare queue QueueBench

tree="$local_dir/tree"
echo "queue-compare: making $files files of $file_bytes bytes ..." >&2
"$python" - "$tree" "$files" "$file_bytes" <<'PY'
import os, sys
tree, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(tree)
for index in range(count):
    with open(os.path.join(tree, "file-%06d" % index), "wb") as out:
        out.write(os.urandom(size))
PY
remote_tree="$remote_dir/tree"
cp -r "$tree" "$remote_tree"
chown -R "$CORVANE_TEST_SSH_USER" "$remote_tree"
sync

local_target="$local_dir/queue-copy"
remote_target="$remote_dir/queue-upload"
mkdir "$local_target" "$remote_target"
chown "$CORVANE_TEST_SSH_USER" "$remote_target"
export CORVANE_BENCH_TREE="$tree" CORVANE_BENCH_LOCAL_TARGET="$local_target" CORVANE_BENCH_SFTP_TARGET="$remote_target"
export CORVANE_BENCH_SFTP_TREE="$remote_tree"

# The vsftpd side: a folder of the account's below the FTP root, holding the files and the queue's target; the
# server names it from the root. curl reads the password from a netrc file, never from its command line.
ftp_dir="$(mktemp -d "$CORVANE_TEST_FTP_ROOT/queue-bench-XXXXXX")"
trap 'rm -rf "$ftp_dir"; bench_cleanup' EXIT
ftp_named="/${ftp_dir#"$CORVANE_TEST_FTP_ROOT"/}"
cp -r "$tree" "$ftp_dir/tree"
mkdir "$ftp_dir/queue-upload" "$ftp_dir/curl-put"
chown -R "$CORVANE_TEST_FTP_USER" "$ftp_dir"
export CORVANE_BENCH_FTP_TARGET="$ftp_named/queue-upload" CORVANE_BENCH_FTP_TREE="$ftp_named/tree"
(umask 077 && printf 'machine %s login %s password %s\n' "$CORVANE_TEST_FTP_HOST" "$CORVANE_TEST_FTP_USER" \
    "$(cat "$CORVANE_TEST_FTP_PASSWORD_FILE")" >"$local_dir/netrc")
ftp_url="ftp://$CORVANE_TEST_FTP_HOST:$CORVANE_TEST_FTP_PORT_PLAIN$ftp_named"
for file in "$tree"/*; do
    printf 'upload-file = "%s"\nurl = "%s/curl-put/"\n' "$file" "$ftp_url" >>"$local_dir/curl-put.conf"
    name="${file##*/}"
    printf 'url = "%s/tree/%s"\noutput = "%s/curl-get/%s"\n' "$ftp_url" "$name" "$local_dir" "$name" \
        >>"$local_dir/curl-get.conf"
done

cp_and_sync() { cp -r "$tree" "$local_dir/cp" && sync; }
openssh_sftp_put() {
    echo "put -r $tree $remote_dir/sftp" >"$local_dir/batch"
    sftp "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" -b "$local_dir/batch" "$account"
}
# The download is followed by one sync, as the queue syncs every file it receives.
openssh_sftp_get() {
    echo "get -r $remote_tree $local_dir/sftp-get" >"$local_dir/batch"
    sftp "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" -b "$local_dir/batch" "$account" && sync
}
# One curl run is one FTP session: every upload (or download) of its list goes over the connection it signed
# in on.
curl_ftp_put() { curl --silent --show-error --netrc-file "$local_dir/netrc" -K "$local_dir/curl-put.conf"; }
curl_ftp_get() {
    mkdir -p "$local_dir/curl-get"
    curl --silent --show-error --netrc-file "$local_dir/netrc" -K "$local_dir/curl-get.conf" && sync
}
openssh_scp() { scp -r "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" "$tree" "$account:$remote_dir/scp"; }

# Runs the queue's benchmark NAME of this build and, when given, of the earlier build, recording each under
# DIRECTION/queue and DIRECTION/earlier queue.
queue_runs() {
    local t
    t=$(benchmark_seconds "$2") && record "$1/queue" "$t"
    if [[ -n $earlier ]]; then
        t=$(program="$earlier" benchmark_seconds "$2") && record "$1/earlier queue" "$t"
    fi
}

same_as_tree() { diff -rq "$tree" "$1" >/dev/null || { echo "queue-compare: $1 differs from the files" >&2; exit 1; }; }

# The program fails a queue run unless the queue completes the job.
for ((round = 1; round <= rounds; round++)); do
    echo "queue-compare: round $round of $rounds ..." >&2
    rm -rf "$local_dir/cp"
    t=$(seconds_of cp_and_sync) && record "local/cp -r + sync" "$t"
    same_as_tree "$local_dir/cp"
    queue_runs "local" BM_QueueLocalCopy

    rm -rf "$remote_dir/sftp" "$remote_dir/scp"
    t=$(seconds_of openssh_sftp_put) && record "upload/OpenSSH sftp put -r" "$t"
    same_as_tree "$remote_dir/sftp"
    t=$(seconds_of openssh_scp) && record "upload/OpenSSH scp -r" "$t"
    same_as_tree "$remote_dir/scp"
    queue_runs "upload" BM_QueueSftpUpload

    rm -rf "$local_dir/sftp-get"
    t=$(seconds_of openssh_sftp_get) && record "download/OpenSSH sftp get -r + sync" "$t"
    same_as_tree "$local_dir/sftp-get"
    queue_runs "download" BM_QueueSftpDownload

    [[ $with_ftp == no ]] && continue
    rm -rf "$ftp_dir/curl-put"/* "$local_dir/curl-get"
    t=$(seconds_of curl_ftp_put) && record "ftp upload/curl, one session" "$t"
    same_as_tree "$ftp_dir/curl-put"
    queue_runs "ftp upload" BM_QueueFtpUpload
    t=$(seconds_of curl_ftp_get) && record "ftp download/curl, one session + sync" "$t"
    same_as_tree "$local_dir/curl-get"
    queue_runs "ftp download" BM_QueueFtpDownload
done

bench_report '
files, size, rounds = sys.argv[1], sys.argv[2], sys.argv[3]
mib = int(files) * int(size) / 1048576
print(f"{files} files of {size} bytes as one job (median of {rounds} rounds; processor seconds of the client")
print("side per GiB moved)")
for direction, tools in (("local", ("cp -r + sync",)), ("upload", ("OpenSSH sftp put -r", "OpenSSH scp -r")),
                         ("download", ("OpenSSH sftp get -r + sync",)), ("ftp upload", ("curl, one session",)),
                         ("ftp download", ("curl, one session + sync",))):
    if direction + "/queue" not in rows:
        continue
    print(direction + ":")
    for tool in tools:
        print("  %-28s %8.2f s %24s" % (tool, rows[direction + "/" + tool], cpu_column(direction + "/" + tool, mib)))
    for queue in ("earlier queue", "queue"):
        if direction + "/" + queue not in rows:
            continue
        ours = rows[direction + "/" + queue]
        print("  %-28s %8.2f s %24s   %8.0f files/s" % (queue, ours, cpu_column(direction + "/" + queue, mib),
                                                           float(files) / ours))
        for tool in tools:
            print("  ratio %s / %s: %.2f" % (queue, tool, ours / rows[direction + "/" + tool]))
' "$files" "$file_bytes" "$rounds"
