#!/usr/bin/env bash
# Compares downloading an update of BYTES bytes (default 200 MiB, random) from a file:// URL into the update
# cache and checking its size and SHA-256 with `sha256sum` of the same file, on a warm cache. Each side runs
# REPEAT times (default 3); medians and the ratio tool / Corvane are printed (above 1 means Corvane was
# faster; Corvane also writes the copy). Needs the UpdateDownloadBench target built; the work folder is
# removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bytes="${BYTES:-209715200}"
repeat="${REPEAT:-3}"

source "$root/bench/compare-support.sh"
bench_setup UpdateDownloadBench
head -c "$bytes" /dev/urandom >"$work/update.tar.gz"
cat "$work/update.tar.gz" >/dev/null
digest=$(sha256sum "$work/update.tar.gz" | cut -d' ' -f1)

tool=$(median_of "sha256sum '$work/update.tar.gz' >/dev/null")
ours=$(median_of "CORVANE_BENCH_FILE='$work/update.tar.gz' CORVANE_BENCH_SHA256='$digest' \
CORVANE_BENCH_CACHE='$work/cache' '$program' --benchmark_filter='^BM_UpdateDownloadAndCheck/' >/dev/null 2>&1")

printf '%-26s %10s %10s %12s\n' "work" "tool s" "Corvane s" "tool/Corvane"
printf '%-26s %10s %10s %12s\n' "200 MiB download + SHA-256" "$tool" "$ours" "$(ratio "$tool" "$ours")"
