#!/usr/bin/env bash
# Runs CMD... with the test servers up and their variables in its environment, then stops the servers
# (unless they were already running before) and exits with CMD's status.
#
#   scripts/with-test-servers.sh ctest --test-dir build --output-on-failure
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 CMD..." >&2 && exit 2; }
servers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test-servers.sh"

if ! "$servers" status; then
    # Quiet, so that the command's own closing lines stay the last ones printed.
    trap '"$servers" stop > /dev/null 2>&1' EXIT
    "$servers" start
fi
eval "$("$servers" env)"
status=0
"$@" || status=$?
exit "$status"
