#!/usr/bin/env bash
# Compares the local file service with the standard tools, side by side:
#   listing a folder of ENTRIES entries (default 100000) with `ls -f`, and
#   copying a file of BYTES bytes (default 1 GiB) through the local reader and writer with `cp` + `sync`.
# Each side is timed REPEAT times (default 5) on a warm cache and the median is printed, with the ratio
# Corvane / tool (below 1 means Corvane was faster). Needs a built tree (scripts/build.sh); the work folder is
# made with mktemp under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
entries="${ENTRIES:-100000}"
bytes="${BYTES:-1073741824}"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup LocalFSBench

echo "preparing $entries entries and a file of $bytes bytes in $work ..."
make_empty_entries "$work/list" "$entries"
head -c "$bytes" /dev/urandom >"$work/source.bin"
sync

export CORVANE_BENCH_FOLDER="$work/list" CORVANE_BENCH_FILE="$work/source.bin"
ls_time=$(median_of "ls -f '$work/list' >/dev/null")
list_time=$(median_of_benchmark "$program" BM_LocalListing)
cp_time=$(median_of "cp '$work/source.bin' '$work/copy.bin' && sync && rm -f '$work/copy.bin'")
copy_time=$(median_of_benchmark "$program" BM_LocalCopy)

printf '\n%-28s %-26s %-30s %s\n' "operation" "standard tool" "Corvane" "ratio Corvane/tool"
printf '%-28s %-26s %-30s %.2f\n' "list $entries entries" "ls -f: ${ls_time} s" \
    "listDirectory: ${list_time} s" "$(ratio "$list_time" "$ls_time")"
printf '%-28s %-26s %-30s %.2f\n' "copy $bytes bytes" "cp + sync: ${cp_time} s" \
    "reader + writer: ${copy_time} s" "$(ratio "$copy_time" "$cp_time")"
