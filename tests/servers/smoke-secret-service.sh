#!/usr/bin/env bash
# Proves with secret-tool that the test Secret Service answers on its private D-Bus session: a secret
# stored there reads back the same and can be cleared.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_variables CORVANE_TEST_DBUS_ADDRESS
export DBUS_SESSION_BUS_ADDRESS=$CORVANE_TEST_DBUS_ADDRESS
attribute="smoke-$$-$RANDOM"
(umask 077 && openssl rand -hex 16 >"$work/secret")

store_secret() {
    secret-tool store --label="Corvane smoke test" corvane-smoke "$attribute" <"$work/secret"
}

stored_secret_reads_back() {
    secret-tool lookup corvane-smoke "$attribute" >"$work/read-back" || return 1
    cmp -s "$work/secret" "$work/read-back" || { echo "the secret read back differs" >&2 && return 1; }
}

expect_success "store a secret" store_secret
expect_success "look the secret up" stored_secret_reads_back
expect_success "clear the secret" secret-tool clear corvane-smoke "$attribute"
expect_failure "a cleared secret is gone" secret-tool lookup corvane-smoke "$attribute"
