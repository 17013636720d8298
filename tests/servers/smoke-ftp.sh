#!/usr/bin/env bash
# Proves with curl that the test FTP servers are up and set up as the tests expect: plain, explicit and
# implicit TLS on vsftpd (LIST only), the wrong-name certificate, MLSD with explicit TLS on pyftpdlib.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_variables CORVANE_TEST_FTP_HOST CORVANE_TEST_FTP_PORT_PLAIN CORVANE_TEST_FTP_PORT_EXPLICIT \
    CORVANE_TEST_FTP_PORT_IMPLICIT CORVANE_TEST_FTP_PORT_WRONG_NAME CORVANE_TEST_FTP_MLSD_PORT \
    CORVANE_TEST_FTP_USER CORVANE_TEST_FTP_PASSWORD_FILE CORVANE_TEST_FTP_ROOT CORVANE_TEST_FTP_LOG \
    CORVANE_TEST_FTP_MLSD_LOG CORVANE_TEST_CA_CERT

host=$CORVANE_TEST_FTP_HOST
# The password reaches curl through a netrc file, never through its command line.
# wrong.invalid is the name in the wrong-name certificate.
for machine in "$host" wrong.invalid; do
    (umask 077 && printf 'machine %s login %s password %s\n' "$machine" "$CORVANE_TEST_FTP_USER" \
        "$(cat "$CORVANE_TEST_FTP_PASSWORD_FILE")" >>"$work/netrc")
done
curl_options=(--silent --show-error --netrc-file "$work/netrc" --connect-timeout 20 --max-time 60)
tls_options=(--ssl-reqd --cacert "$CORVANE_TEST_CA_CERT")
remote_name="smoke-$$"
head -c 100000 /dev/urandom >"$work/payload"

# Uploads, lists and downloads one file over URL with the given curl options; LISTING_COMMAND is the
# command the server must answer (LIST or MLSD).
round_trip() {
    local url=$1 listing_command=$2
    shift 2
    curl "${curl_options[@]}" "$@" -T "$work/payload" "$url/$remote_name" || return 1
    curl "${curl_options[@]}" "$@" -X "$listing_command" "$url/" >"$work/listing" || return 1
    grep -q "$remote_name" "$work/listing" || { echo "$listing_command does not show $remote_name" >&2 && return 1; }
    curl "${curl_options[@]}" "$@" "$url/$remote_name" -o "$work/download" || return 1
    cmp "$work/payload" "$work/download" || return 1
    [[ $(stat -c %U "$CORVANE_TEST_FTP_ROOT/$remote_name") == "$CORVANE_TEST_FTP_USER" ]] ||
        { echo "the upload is not in CORVANE_TEST_FTP_ROOT or not owned by the account" >&2 && return 1; }
    curl "${curl_options[@]}" "$@" -Q "DELE $remote_name" "$url/" -o /dev/null
}

# name | URL | listing command | curl options
expect_success "plain FTP round trip" round_trip "ftp://$host:$CORVANE_TEST_FTP_PORT_PLAIN" LIST
expect_success "explicit TLS round trip" round_trip "ftp://$host:$CORVANE_TEST_FTP_PORT_EXPLICIT" LIST \
    "${tls_options[@]}"
expect_success "implicit TLS round trip" round_trip "ftps://$host:$CORVANE_TEST_FTP_PORT_IMPLICIT" LIST \
    "${tls_options[@]}"
expect_success "MLSD with explicit TLS round trip" round_trip "ftp://$host:$CORVANE_TEST_FTP_MLSD_PORT" MLSD \
    "${tls_options[@]}"
expect_success "the wrong-name certificate is signed by the CA" curl "${curl_options[@]}" "${tls_options[@]}" \
    --connect-to "wrong.invalid:$CORVANE_TEST_FTP_PORT_WRONG_NAME:$host:$CORVANE_TEST_FTP_PORT_WRONG_NAME" \
    "ftp://wrong.invalid:$CORVANE_TEST_FTP_PORT_WRONG_NAME/"

# exit code 60: the peer's certificate was refused.
refused_name() {
    local status=0
    curl "${curl_options[@]}" "${tls_options[@]}" "ftp://$host:$CORVANE_TEST_FTP_PORT_WRONG_NAME/" || status=$?
    ((status == 60))
}
expect_success "the wrong-name certificate is refused for $host" refused_name
expect_failure "login without TLS is refused on the explicit TLS port" \
    curl "${curl_options[@]}" "ftp://$host:$CORVANE_TEST_FTP_PORT_EXPLICIT/"
expect_failure "login without TLS is refused on the MLSD port" \
    curl "${curl_options[@]}" "ftp://$host:$CORVANE_TEST_FTP_MLSD_PORT/"
expect_failure "vsftpd does not answer MLSD" curl "${curl_options[@]}" -X MLSD "ftp://$host:$CORVANE_TEST_FTP_PORT_PLAIN/"

expect_in_file "vsftpd logs the protocol" "$CORVANE_TEST_FTP_LOG" "\"STOR $remote_name\""
expect_in_file "pyftpdlib logs the protocol" "$CORVANE_TEST_FTP_MLSD_LOG" "<- MLSD"
expect_secret_absent "$CORVANE_TEST_FTP_PASSWORD_FILE" "$CORVANE_TEST_FTP_LOG" "$CORVANE_TEST_FTP_MLSD_LOG"
