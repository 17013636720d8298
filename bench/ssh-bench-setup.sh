# Shared set-up of the comparison scripts that run against the test sshd; source it, then call
#   bench_prepare NAME
# with $root and $program set. It checks that the benchmark program is built, starts the test servers when
# they are not running (and stops them again on exit), loads their variables, and makes $local_dir and
# $remote_dir (a folder the test account owns in its scratch folder), both removed on exit. Then
#   bench_make_original LOCAL_NAME REMOTE_NAME
# writes $original ($local_dir/LOCAL_NAME, $size_mib MiB of random bytes) and a copy of it on the server side,
# $remote_dir/REMOTE_NAME, owned by the test account.

bench_prepare() {
    local name="$1"
    [[ -x "$program" ]] || { echo "$name-compare: build first ($program is missing)" >&2; exit 1; }

    started_servers=no
    if ! "$root/scripts/test-servers.sh" status >/dev/null 2>&1; then
        "$root/scripts/test-servers.sh" start >/dev/null
        started_servers=yes
    fi
    eval "$("$root/scripts/test-servers.sh" env)"

    local_dir="$(mktemp -d "${TMPDIR:-/var/tmp}/corvane-$name-bench-XXXXXX")"
    remote_dir="$(mktemp -d "$CORVANE_TEST_SSH_SCRATCH/$name-bench-XXXXXX")"
    chown "$CORVANE_TEST_SSH_USER" "$remote_dir"
    trap bench_cleanup EXIT
}

bench_make_original() {
    original="$local_dir/$1"
    head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$original"
    cp "$original" "$remote_dir/$2"
    chown "$CORVANE_TEST_SSH_USER" "$remote_dir/$2"
}

bench_cleanup() {
    rm -rf "$local_dir" "$remote_dir"
    if [[ $started_servers == yes ]]; then "$root/scripts/test-servers.sh" stop >/dev/null; fi
}
