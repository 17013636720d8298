#!/usr/bin/env bash
# Compares the FTP back-end with curl on the same test server: uploads and downloads of one file (1 GiB by
# default) over loopback, plain FTP and explicit TLS (vsftpd), printed as ratios of the times (Corvane over
# curl; below 1 is faster), with the processor seconds per GiB of each client (all of the benchmark program's
# threads during the transfer; curl's process). It also checks the back-end's memory: the growth of the
# process's resident set during a transfer must stay within the bounded pipe's 4 MiB plus one 1 MiB block and
# a fixed allowance for libcurl and TLS, however large the file. Exits non-zero when the memory bound is
# broken or a run fails.
#
#   bench/ftp-compare.sh            needs the test servers: scripts/test-servers.sh start
#   CORVANE_BENCH_FTP_BYTES=...     another size in bytes
#   CORVANE_BUILD_DIR=...           the build folder (default build/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
bench="$build/bench/FtpTransferBench"
bytes="${CORVANE_BENCH_FTP_BYTES:-1073741824}"
memory_bound_mib=16 # 4 MiB pipe + a 1 MiB block + the caller's 1 MiB chunk + libcurl, OpenSSL and slack

[[ -x $bench ]] || { echo "build the benchmarks first: $bench is missing" >&2 && exit 1; }
# shellcheck source=bench/cpu-seconds.sh
source "$root/bench/cpu-seconds.sh"
eval "$("$root/scripts/test-servers.sh" env)"
: "${CORVANE_TEST_FTP_HOST:?start the test servers: scripts/test-servers.sh start}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The password reaches curl through a netrc file, never through its command line.
(umask 077 && printf 'machine %s login %s password %s\n' "$CORVANE_TEST_FTP_HOST" "$CORVANE_TEST_FTP_USER" \
    "$(cat "$CORVANE_TEST_FTP_PASSWORD_FILE")" >"$work/netrc")
head -c "$bytes" /dev/zero >"$work/payload"

# Seconds that curl takes for one transfer: curl_seconds NAME PORT {upload|download} [TLS options...]; the
# processor seconds of the transfer go to $work/cpu-NAME.
curl_seconds() {
    local name=$1 port=$2 direction=$3
    shift 3
    local url="ftp://$CORVANE_TEST_FTP_HOST:$port/corvane-curl-$name-$$.bin"
    local options=(--silent --show-error --netrc-file "$work/netrc" "$@")
    if [[ $direction == download ]]; then
        curl "${options[@]}" -T "$work/payload" "$url"
        cpu_seconds_to "$work/cpu-$name" curl "${options[@]}" -o /dev/null -w '%{time_total}\n' "$url"
    else
        cpu_seconds_to "$work/cpu-$name" curl "${options[@]}" -T "$work/payload" -w '%{time_total}\n' "$url"
    fi
    curl "${options[@]}" -Q "DELE corvane-curl-$name-$$.bin" "ftp://$CORVANE_TEST_FTP_HOST:$port/" -o /dev/null
}

echo "FTP transfer of $bytes bytes over loopback, Corvane against curl on the same vsftpd"
CORVANE_BENCH_FTP_BYTES=$bytes "$bench" --benchmark_format=json --benchmark_out="$work/bench.json" \
    --benchmark_out_format=json >/dev/null

tls=(--ssl-reqd --cacert "$CORVANE_TEST_CA_CERT")
declare -A curl_time=(
    [uploadPlain]="$(curl_seconds uploadPlain "$CORVANE_TEST_FTP_PORT_PLAIN" upload)"
    [downloadPlain]="$(curl_seconds downloadPlain "$CORVANE_TEST_FTP_PORT_PLAIN" download)"
    [uploadTLS]="$(curl_seconds uploadTLS "$CORVANE_TEST_FTP_PORT_EXPLICIT" upload "${tls[@]}")"
    [downloadTLS]="$(curl_seconds downloadTLS "$CORVANE_TEST_FTP_PORT_EXPLICIT" download "${tls[@]}")"
)
for name in "${!curl_time[@]}"; do
    echo "$name ${curl_time[$name]} $(cat "$work/cpu-$name")"
done >"$work/curl.txt"

/usr/bin/python3 - "$work/bench.json" "$work/curl.txt" "$memory_bound_mib" "$bytes" <<'EOF'
import json, sys

bench_file, curl_file, bound, gib = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4]) / 2**30
curl = {}
for name, seconds, cpu in (line.split() for line in open(curl_file)):
    curl[name] = float(seconds), float(cpu)
failed = False
print(f"{'transfer':<16}{'Corvane s':>11}{'curl s':>10}{'ratio':>8}{'memory MiB':>12}"
      f"{'Corvane CPU-s/GiB':>19}{'curl CPU-s/GiB':>16}")
for run in json.load(open(bench_file))["benchmarks"]:
    name = run["name"].split("/")[1]
    if run.get("error_occurred"):
        print(f"{name:<16} failed: {run.get('error_message')}")
        failed = True
        continue
    seconds = run["real_time"] / 1000.0
    theirs, their_cpu = curl[name]
    ours_per_gib = run["cpu_time"] / 1000.0 / gib
    growth = run["peak_rss_growth_MiB"]
    within = growth <= bound
    failed = failed or not within
    print(f"{name:<16}{seconds:>11.2f}{theirs:>10.2f}{seconds / theirs:>8.2f}{growth:>12.1f}"
          f"{ours_per_gib:>19.2f}{their_cpu / gib:>16.2f}"
          + ("" if within else f"  above the {bound:.0f} MiB bound"))
sys.exit(1 if failed else 0)
EOF
