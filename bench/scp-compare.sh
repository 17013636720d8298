#!/usr/bin/env bash
# Downloads and uploads one file (1 GiB unless CORVANE_BENCH_SIZE_MIB says otherwise) over loopback with
# Corvane's SCP file service (build/bench/ScpTransferBench) and with OpenSSH's scp in its SCP mode (-O),
# against the test sshd directly and against the second sshd through a tunnel of the first (Corvane's
# jump-host tunnel beside OpenSSH's -J), in the same run, and prints each time, the processor seconds per GiB
# of the client side (Corvane's benchmark program; OpenSSH's scp with its ssh, and the jump's ssh) and the
# ratio of speeds (above 1: Corvane is faster).
#
#   bench/scp-compare.sh            needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run every contender in turn; the median time of each is reported.
# CORVANE_BENCH_EARLIER names another ScpTransferBench program (an earlier build, say); it then runs beside
# this build's in every round as "earlier Corvane SCP".
# Every copy is checked against the original with cmp. The test servers are started when they are not
# running, and then stopped again at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${CORVANE_BENCH_SIZE_MIB:-1024}"
earlier="${CORVANE_BENCH_EARLIER:-}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare scp ScpTransferBench

bench_make_original original.bin source.bin

# What -J does, with this account's key and known hosts for the jump host too.
jump=(-o "ProxyCommand=ssh ${ssh_options[*]} -p $CORVANE_TEST_SSH_PORT -W %h:%p $CORVANE_TEST_SSH_USER@$CORVANE_TEST_SSH_HOST")
# What Corvane's libssh2 negotiates with this sshd (libssh2 1.10 has neither AES-GCM nor ChaCha20-Poly1305),
# for a comparison of the transfer code alone.
same_algorithms=(-c aes128-ctr -o MACs=hmac-sha2-256)

openssh_scp() { # direction, route (direct or jump), extra options...
    local direction=$1 route=$2 host=$CORVANE_TEST_SSH_HOST port=$CORVANE_TEST_SSH_PORT
    shift 2
    local options=("${ssh_options[@]}" "$@")
    if [[ $route == jump ]]; then
        host=$CORVANE_TEST_JUMP_TARGET_HOST port=$CORVANE_TEST_JUMP_TARGET_PORT
        options+=("${jump[@]}")
    fi
    if [[ $direction == download ]]; then
        scp -O "${options[@]}" -P "$port" "$CORVANE_TEST_SSH_USER@$host:$remote_dir/source.bin" "$local_dir/copy.bin"
    else
        scp -O "${options[@]}" -P "$port" "$original" "$CORVANE_TEST_SSH_USER@$host:$remote_dir/upload.bin"
    fi
}

corvane_seconds() { # benchmark name: the benchmark's own measure of the transfer
    CORVANE_BENCH_SCP_LOCAL="$original" CORVANE_BENCH_SCP_COPY="$local_dir/copy.bin" \
        CORVANE_BENCH_SCP_REMOTE="$remote_dir/$([[ $1 == ScpDownload* ]] && echo source.bin || echo upload.bin)" \
        benchmark_seconds "$1"
}

contenders=("Corvane SCP" "OpenSSH scp -O" "OpenSSH scp -O, same algorithms"
    "Corvane SCP through the jump host" "OpenSSH scp -O -J" "OpenSSH scp -O -J, same algorithms")
[[ -z $earlier ]] || contenders+=("earlier Corvane SCP")

for ((round = 1; round <= rounds; round++)); do
    for direction in download upload; do
        name=$([[ $direction == download ]] && echo ScpDownload || echo ScpUpload)
        # Each round starts one contender further down the list, so that none always follows the same one.
        for ((index = 0; index < ${#contenders[@]}; index++)); do
            contender=${contenders[$(((index + round) % ${#contenders[@]}))]}
            rm -f "$local_dir/copy.bin" "$remote_dir/upload.bin"
            case $contender in
            "Corvane SCP") t=$(corvane_seconds "$name") ;;
            "earlier Corvane SCP") t=$(program="$earlier" corvane_seconds "$name") ;;
            "OpenSSH scp -O") t=$(seconds_of openssh_scp "$direction" direct) ;;
            "OpenSSH scp -O, same algorithms") t=$(seconds_of openssh_scp "$direction" direct "${same_algorithms[@]}") ;;
            "Corvane SCP through the jump host") t=$(corvane_seconds "${name}ThroughJumpHost") ;;
            "OpenSSH scp -O -J") t=$(seconds_of openssh_scp "$direction" jump) ;;
            "OpenSSH scp -O -J, same algorithms") t=$(seconds_of openssh_scp "$direction" jump "${same_algorithms[@]}") ;;
            esac
            same_as_original "$([[ $direction == download ]] && echo "$local_dir/copy.bin" || echo "$remote_dir/upload.bin")"
            record "$direction/$contender" "$t"
        done
    done
done

bench_report '
size_mib = float(sys.argv[1])
for direction in ("download", "upload"):
    print(f"{direction} of {size_mib:.0f} MiB (median of {sys.argv[2]} rounds)")
    for route, ours in (("direct", "Corvane SCP"), ("through the jump host", "Corvane SCP through the jump host")):
        print(f"  {route}")
        mine = rows[f"{direction}/{ours}"]
        for key in sorted(k for k in rows if k.startswith(direction + "/") and (("-J" in k or "jump" in k) == (route != "direct"))):
            seconds = rows[key]
            name = key.split("/", 1)[1]
            print(f"    {name:36} {seconds:8.2f} s {size_mib / seconds:8.1f} MiB/s {cpu_column(key, size_mib)}"
                  f"   {ours} is {seconds / mine:5.2f}x its speed")
' "$size_mib" "$rounds"
