# shellcheck shell=bash disable=SC2034,SC2154 # shares its variables with the scripts that source it
# Shared set-up of the comparison scripts that run against the test sshd. Source it with $root set; it sets
# $build (CORVANE_BUILD_DIR, default build/), $rounds (CORVANE_BENCH_ROUNDS, default 3) and $python. Then
#   bench_prepare NAME PROGRAM
# builds the benchmark programs (or brings them up to date), sets $program to the benchmark program
# build/bench/PROGRAM and checks that it is there, starts the test servers when they are not running (and
# stops them again on exit), loads their variables, sets $ssh_options
# (OpenSSH's options for the test account's key and known hosts, without a port) and $account, and makes
# $local_dir and $remote_dir (a folder the test account owns in its scratch folder), both removed on exit.
#   bench_make_original LOCAL_NAME REMOTE_NAME
# writes $original ($local_dir/LOCAL_NAME, $size_mib MiB of random bytes) and a copy of it on the server side,
# $remote_dir/REMOTE_NAME, owned by the test account.
#   bench_make_terminal_output
# writes $terminal_output ($remote_dir/output.bin, $size_mib MiB of the captured bash session of the tests,
# repeated), owned by the test account.
#   ssh_cat                    `ssh -tt` to the test account running `cat $terminal_output`, to /dev/null
#   seconds_of CMD...          runs CMD and prints how many seconds it took, then the processor seconds
#                              (user + system) it and its child processes used
#   benchmark_seconds NAME     runs the benchmark NAME of $program and prints its own measure of one run in
#                              seconds, then the processor seconds of the whole program; fails when the
#                              program reports an error for it
#   same_as_original FILE      exits unless FILE holds the bytes of $original
#   record KEY "SECONDS [CPU]" adds one time (and its processor seconds) to KEY
#   bench_report CODE ARGS...  runs the Python CODE with ARGS as sys.argv[1:], `rows`, the median time of
#                              every KEY recorded, and `cpu`, the median processor seconds of every KEY that
#                              has them, to print the table; cpu_column(key, mib) gives "N.NN CPU-s/GiB"

build="${CORVANE_BUILD_DIR:-$root/build}"
rounds="${CORVANE_BENCH_ROUNDS:-3}"
python=/usr/bin/python3
# shellcheck source=bench/cpu-seconds.sh
source "$root/bench/cpu-seconds.sh"

bench_prepare() {
    bench_name="$1"
    program="$build/bench/$2"
    CORVANE_BUILD_DIR="$build" "$root/scripts/build.sh" bench >&2
    [[ -x "$program" ]] || { echo "$bench_name-compare: the build made no $program" >&2; exit 1; }

    started_servers=no
    if ! "$root/scripts/test-servers.sh" status >/dev/null 2>&1; then
        "$root/scripts/test-servers.sh" start >/dev/null
        started_servers=yes
    fi
    eval "$("$root/scripts/test-servers.sh" env)"
    ssh_options=(-q -i "$CORVANE_TEST_SSH_KEY_ED25519" -o BatchMode=yes -o IdentitiesOnly=yes
        -o "UserKnownHostsFile=$CORVANE_TEST_SSH_KNOWN_HOSTS")
    account="$CORVANE_TEST_SSH_USER@$CORVANE_TEST_SSH_HOST"

    local_dir="$(mktemp -d "${TMPDIR:-/var/tmp}/corvane-$bench_name-bench-XXXXXX")"
    remote_dir="$(mktemp -d "$CORVANE_TEST_SSH_SCRATCH/$bench_name-bench-XXXXXX")"
    chown "$CORVANE_TEST_SSH_USER" "$remote_dir"
    trap bench_cleanup EXIT
}

bench_make_original() {
    original="$local_dir/$1"
    head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$original"
    cp "$original" "$remote_dir/$2"
    chown "$CORVANE_TEST_SSH_USER" "$remote_dir/$2"
}

bench_make_terminal_output() {
    terminal_output="$remote_dir/output.bin"
    "$python" - "$root/tests/fixtures/terminal/bash-session.bin" "$terminal_output" "$size_mib" <<'PY'
import sys
piece = open(sys.argv[1], "rb").read()
size = int(sys.argv[3]) << 20
open(sys.argv[2], "wb").write((piece * (size // len(piece) + 1))[:size])
PY
    chown "$CORVANE_TEST_SSH_USER" "$terminal_output"
}

ssh_cat() {
    ssh -tt "${ssh_options[@]}" -p "$CORVANE_TEST_SSH_PORT" "$account" cat "$terminal_output" >/dev/null
}

bench_cleanup() {
    rm -rf "$local_dir" "$remote_dir"
    if [[ $started_servers == yes ]]; then "$root/scripts/test-servers.sh" stop >/dev/null; fi
}

seconds_of() {
    local start end
    start=$(date +%s%N)
    cpu_seconds_to "$local_dir/cpu" "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns="$((end - start))" -v cpu="$(cat "$local_dir/cpu")" 'BEGIN { printf "%.3f %s\n", ns / 1e9, cpu }'
}

benchmark_seconds() {
    local seconds
    seconds=$(cpu_seconds_to "$local_dir/cpu" "$program" --benchmark_filter="^$1/" --benchmark_format=json |
        "$python" -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]
if "error_message" in b: sys.exit(sys.argv[1] + "-compare: " + b["error_message"])
print(b["real_time"] / 1000)' "$bench_name")
    echo "$seconds $(cat "$local_dir/cpu")"
}

same_as_original() {
    cmp -s "$original" "$1" || { echo "$bench_name-compare: $1 differs from the original" >&2; exit 1; }
}

declare -A times cpus
record() {
    local seconds cpu
    read -r seconds cpu <<<"$2"
    times[$1]="${times[$1]:-} $seconds"
    [[ -z $cpu ]] || cpus[$1]="${cpus[$1]:-} $cpu"
}

bench_report() {
    local code=$1 key
    shift
    for key in "${!times[@]}"; do echo "$key|${times[$key]}|${cpus[$key]:-}"; done | "$python" -c '
import statistics, sys
rows, cpu = {}, {}
for line in sys.stdin:
    key, values, seconds = line.rstrip("\n").split("|")
    rows[key] = statistics.median(float(v) for v in values.split())
    if seconds.split():
        cpu[key] = statistics.median(float(v) for v in seconds.split())
def cpu_column(key, mib):
    return f"{cpu[key] * 1024 / mib:6.2f} CPU-s/GiB" if key in cpu else ""
'"$code" "$@"
    echo "load average at the end (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
}
