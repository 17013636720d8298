#!/usr/bin/env bash
# Compares the first listing of a server through the connection model (build/bench/ConnectionBench: connect,
# list a folder of ENTRIES files (default 200), drop the connection) with the standard clients doing the same
# against the same test servers: `sftp -b` with the test account's key, and `curl --ssl-reqd` listing the
# folder over explicit FTPS. Prints the median time of one first listing for each and the ratio Corvane / tool
# (below 1 means Corvane was faster).
#
#   bench/connection-compare.sh     needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds of 10 listings each; the test servers are started when they are not
# running and stopped again at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
entries="${ENTRIES:-200}"

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare connection ConnectionBench

# The same names in the SSH scratch folder and in a folder the FTP servers show.
ftp_folder="$(mktemp -d "$CORVANE_TEST_FTP_ROOT/connection-bench-XXXXXX")"
trap 'rm -rf "$ftp_folder"; bench_cleanup' EXIT
for folder in "$remote_dir" "$ftp_folder"; do
    (cd "$folder" && seq -f 'file-%04g.txt' 1 "$entries" | xargs touch)
    chown -R "$CORVANE_TEST_SSH_USER" "$folder"
done
ftp_path="/$(basename "$ftp_folder")"

# The password reaches curl through a netrc file, never through its command line.
(umask 077 && printf 'machine %s login %s password %s\n' "$CORVANE_TEST_FTP_HOST" "$CORVANE_TEST_FTP_USER" \
    "$(head -n 1 "$CORVANE_TEST_FTP_PASSWORD_FILE")" >"$local_dir/netrc")
echo "ls $remote_dir" >"$local_dir/batch"

sftp_listing() { sftp "${ssh_options[@]}" -P "$CORVANE_TEST_SSH_PORT" -b "$local_dir/batch" "$account"; }
curl_listing() {
    curl --silent --show-error --ssl-reqd --cacert "$CORVANE_TEST_CA_CERT" --netrc-file "$local_dir/netrc" \
        "ftp://$CORVANE_TEST_FTP_HOST:$CORVANE_TEST_FTP_PORT_EXPLICIT$ftp_path/"
}
[[ $(sftp_listing | grep -c 'file-') == "$entries" ]] || { echo "sftp did not list $entries files" >&2 && exit 1; }
[[ $(curl_listing | grep -c 'file-') == "$entries" ]] || { echo "curl did not list $entries files" >&2 && exit 1; }

for _ in $(seq "$rounds"); do
    for _ in $(seq 10); do
        record "OpenSSH sftp -b" "$(seconds_of sftp_listing)"
        record "curl --ssl-reqd" "$(seconds_of curl_listing)"
    done
    CORVANE_BENCH_SFTP_FOLDER="$remote_dir" CORVANE_BENCH_FTP_FOLDER="$ftp_path" \
        "$program" --benchmark_format=json >"$local_dir/result.json"
    while read -r name seconds; do record "$name" "$seconds"; done < <("$python" - "$local_dir/result.json" "$entries" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if "error_message" in b:
        sys.exit("connection-compare: " + b["error_message"])
    if int(b["entries"]) != int(sys.argv[2]):
        sys.exit("connection-compare: %s listed %d entries" % (b["name"], b["entries"]))
    print("Corvane-" + b["name"].split("/")[0], b["real_time"] / 1000)
PY
)
done

bench_report '
pairs = [("SFTP", "Corvane-BM_FirstListingSftp", "OpenSSH sftp -b"),
         ("FTPS explicit", "Corvane-BM_FirstListingFtps", "curl --ssl-reqd")]
print("first listing of %s files      Corvane s   tool s   ratio Corvane/tool" % sys.argv[1])
for label, ours, tool in pairs:
    print("%-30s %9.3f %8.3f   %.2f" % (label, rows[ours], rows[tool], rows[ours] / rows[tool]))
' "$entries"
