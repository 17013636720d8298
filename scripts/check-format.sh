#!/usr/bin/env bash
# Checks every C++ file under version control against .clang-format; lists the files that differ and fails
# when there is one. Fix them with `clang-format -i FILE...`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is not installed" >&2
    exit 1
fi
unformatted="$(git ls-files -z '*.cpp' '*.h' |
    xargs -0 -P "$(nproc)" -n 40 clang-format --dry-run --Werror 2>&1 |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u || true)"
if [[ -n "$unformatted" ]]; then
    echo "check-format: these files are not formatted as .clang-format says:" >&2
    echo "$unformatted" >&2
    exit 1
fi
