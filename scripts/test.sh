#!/usr/bin/env bash
# The README's second command: installs what is missing (test servers included), checks the formatting of
# every C++ file against .clang-format and that the application's include direction got no worse
# (scripts/include-direction.baseline), builds, starts the test servers, runs every test through CTest (the
# fuzz targets' seed corpora among them) and stops the servers. Exits non-zero on any failure. Fuzzing itself
# is scripts/fuzz.sh, on demand.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh" "$root/scripts/packages-build.txt" "$root/scripts/packages-test.txt"
"$root/scripts/check-format.sh"
"$root/scripts/include-direction.sh" --check
"$root/scripts/build.sh"
"$root/scripts/with-test-servers.sh" \
    ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$(nproc)" "$@"
