#!/usr/bin/env bash
# Downloads and uploads one file (1 GiB unless CORVANE_BENCH_SIZE_MIB says otherwise) over loopback with
# Corvane's SFTP file service (build/bench/SftpTransferBench) and with OpenSSH's sftp and scp, against the
# test sshd, in the same run, and prints each time, the processor seconds per GiB of the client side (Corvane's
# benchmark program; OpenSSH's sftp or scp with its ssh) and the ratio of speeds (above 1: Corvane is faster).
#
#   bench/sftp-compare.sh            needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run every contender in turn; the median time of each is reported.
# CORVANE_BENCH_EARLIER names another SftpTransferBench program (an earlier build, say); it then runs beside
# this build's in every round as "earlier Corvane SFTP".
# On a machine shared with other work the times vary from run to run: compare within one run only.
# Every copy is checked against the original with cmp. The test servers are started when they are not
# running, and then stopped again at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${CORVANE_BENCH_SIZE_MIB:-1024}"
earlier="${CORVANE_BENCH_EARLIER:-}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare sftp SftpTransferBench

bench_make_original original.bin source.bin

ssh_options+=(-P "$CORVANE_TEST_SSH_PORT")
# What Corvane's libssh2 negotiates with this sshd (libssh2 1.10 has neither AES-GCM nor ChaCha20-Poly1305),
# for a comparison of the transfer code alone; plain "OpenSSH sftp" uses OpenSSH's own defaults.
same_algorithms=(-c aes128-ctr -o MACs=hmac-sha2-256)

openssh_sftp() { # direction, extra options...
    local direction=$1
    shift
    local batch="$local_dir/batch"
    if [[ $direction == download ]]; then
        echo "get $remote_dir/source.bin $local_dir/copy.bin" >"$batch"
    else
        echo "put $original $remote_dir/upload.bin" >"$batch"
    fi
    sftp "${ssh_options[@]}" "$@" -b "$batch" "$account"
}

openssh_scp() { # direction, extra options...
    local direction=$1
    shift
    if [[ $direction == download ]]; then
        scp "${ssh_options[@]}" "$@" "$account:$remote_dir/source.bin" "$local_dir/copy.bin"
    else
        scp "${ssh_options[@]}" "$@" "$original" "$account:$remote_dir/upload.bin"
    fi
}

corvane_seconds() { # benchmark name: the benchmark's own measure of the transfer
    CORVANE_BENCH_SFTP_LOCAL="$original" CORVANE_BENCH_SFTP_COPY="$local_dir/copy.bin" \
        CORVANE_BENCH_SFTP_REMOTE="$remote_dir/$([[ $1 == SftpDownload ]] && echo source.bin || echo upload.bin)" \
        benchmark_seconds "$1"
}

earlier_seconds() { program="$earlier" corvane_seconds "$1"; }

# Each contender as "<direction>|<name>|<command...>"; the command prints the seconds its transfer took.
contenders=(
    "download|Corvane SFTP|corvane_seconds SftpDownload"
    "download|OpenSSH sftp|seconds_of openssh_sftp download"
    "download|OpenSSH sftp, same algorithms|seconds_of openssh_sftp download ${same_algorithms[*]}"
    "download|OpenSSH scp|seconds_of openssh_scp download"
    "download|OpenSSH scp -O|seconds_of openssh_scp download -O"
    "upload|Corvane SFTP|corvane_seconds SftpUpload"
    "upload|Corvane SFTP + finish (fsync)|corvane_seconds SftpUploadFinished"
    "upload|Corvane SFTP, sync every 8 MiB|corvane_seconds SftpUploadCheckpointed"
    "upload|OpenSSH sftp|seconds_of openssh_sftp upload"
    "upload|OpenSSH sftp, same algorithms|seconds_of openssh_sftp upload ${same_algorithms[*]}"
    "upload|OpenSSH scp|seconds_of openssh_scp upload"
    "upload|OpenSSH scp -O|seconds_of openssh_scp upload -O"
)
if [[ -n $earlier ]]; then
    contenders+=("download|earlier Corvane SFTP|earlier_seconds SftpDownload"
        "upload|earlier Corvane SFTP|earlier_seconds SftpUpload"
        "upload|earlier Corvane SFTP, sync every 8 MiB|earlier_seconds SftpUploadCheckpointed")
fi

# Every contender starts with its input read once (as warm in the page cache as memory allows), and each
# round starts one contender further down the list, so that no contender always follows the same one.
count=${#contenders[@]}
for ((round = 0; round < rounds; round++)); do
    for ((index = 0; index < count; index++)); do
        IFS='|' read -r direction name command <<<"${contenders[$(((index + round) % count))]}"
        input="$remote_dir/source.bin" result="$local_dir/copy.bin"
        [[ $direction == upload ]] && input="$original" result="$remote_dir/upload.bin"
        rm -f "$result"
        cat "$input" >/dev/null
        read -ra words <<<"$command"
        t=$("${words[@]}")
        same_as_original "$result"
        record "$direction/$name" "$t"
    done
done

bench_report '
size_mib = float(sys.argv[1])
for direction in ("download", "upload"):
    ours = rows[direction + "/Corvane SFTP"]
    print(f"{direction} of {size_mib:.0f} MiB (median of {sys.argv[2]} rounds)")
    for key in sorted(k for k in rows if k.startswith(direction + "/")):
        seconds = rows[key]
        name = key.split("/", 1)[1]
        ratio = seconds / ours
        print(f"  {name:34} {seconds:8.2f} s {size_mib / seconds:8.1f} MiB/s {cpu_column(key, size_mib)}"
              f"   Corvane SFTP is {ratio:5.2f}x its speed")
' "$size_mib" "$rounds"
