# shellcheck shell=bash
# Shared by the smoke tests of the test servers: reading their variables and reporting.
# Source it; it sets `work` to a temporary folder removed on exit.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Ends the test when one of the variables is missing: a failure under CI (CI=true), a skip (77) elsewhere.
require_variables() {
    local name missing=()
    for name in "$@"; do
        [[ -n ${!name:-} ]] || missing+=("$name")
    done
    ((${#missing[@]} == 0)) && return 0
    if [[ ${CI:-} == true ]]; then
        fail "test-server variables not set: ${missing[*]}; run the tests through scripts/with-test-servers.sh"
    fi
    echo "SKIP: test-server variables not set: ${missing[*]}"
    exit 77
}

# Runs CMD... with its output in files; reports NAME as passed, or fails showing the output.
expect_success() {
    local name=$1
    shift
    if ! "$@" >"$work/out" 2>"$work/err" </dev/null; then
        fail "$name: $(cat "$work/err" "$work/out")"
    fi
    echo "ok: $name"
}

# Runs CMD... and fails when it succeeds.
expect_failure() {
    local name=$1
    shift
    if "$@" >"$work/out" 2>"$work/err" </dev/null; then
        fail "$name: succeeded but must be refused"
    fi
    echo "ok: $name"
}

# Fails unless FILE holds a line with the fixed text.
expect_in_file() {
    local name=$1 file=$2 text=$3
    grep -qF -- "$text" "$file" || fail "$name: \"$text\" not found in $file"
    echo "ok: $name"
}

# Fails when one of the FILES holds the secret kept in SECRET_FILE (the secret itself is never shown).
expect_secret_absent() {
    local secret_file=$1 file
    shift
    for file in "$@"; do
        if grep -qF -f "$secret_file" -- "$file"; then
            fail "a secret appears in $file"
        fi
    done
    echo "ok: no secret in the logs"
}

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
