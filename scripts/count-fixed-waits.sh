#!/usr/bin/env bash
# Counts the tests' fixed waits: QTest::qWait, std::this_thread::sleep_for and QThread::msleep calls under
# tests/. Prints the total; with --list, every one with its file and line first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pattern='\bqWait\(|\bsleep_for\(|\bmsleep\('
if [[ "${1:-}" == --list ]]; then
    grep -rnE "$pattern" "$root/tests" | sed "s|^$root/||"
fi
grep -rohE "$pattern" "$root/tests" | wc -l
