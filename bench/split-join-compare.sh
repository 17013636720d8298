#!/usr/bin/env bash
# Compares splitting a local file of BYTES bytes (default 1 GiB, random) into 100 MiB parts with
# `split -b 104857600 -d -a 3 --numeric-suffixes=1`, and joining the parts back with `cat`, against Corvane's
# split and join through the local file service, on a warm cache. Corvane's split also writes the CRC record
# from the same pass; its join also reads the joined file once more to check it against the record, as the
# application always does. Each side runs REPEAT times (default 3) into an emptied, synced folder; medians and
# the ratio tool / Corvane are printed (above 1 means Corvane was faster). Needs the SplitJoinBench target
# built; the work folder (about 3 × BYTES) is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bytes="${BYTES:-1073741824}"
repeat="${REPEAT:-3}"

source "$root/bench/compare-support.sh"
bench_setup SplitJoinBench
head -c "$bytes" /dev/urandom >"$work/file.bin"
cat "$work/file.bin" >/dev/null

ours() { echo "$1 '$program' --benchmark_filter='^$2/' >/dev/null 2>&1"; }

split_tool=$(median_of "split -b 104857600 -d -a 3 --numeric-suffixes=1 '$work/file.bin' '$work/out/file.bin.'" \
    "$work/out")
split_ours=$(median_of "$(ours "CORVANE_BENCH_FILE='$work/file.bin' CORVANE_BENCH_OUT='$work/out'" BM_Split)" \
    "$work/out")

# The parts to join, with their record, made once by Corvane; split's own parts are the same bytes.
rm -rf "$work/parts" && mkdir "$work/parts"
CORVANE_BENCH_FILE="$work/file.bin" CORVANE_BENCH_OUT="$work/parts" "$program" --benchmark_filter='^BM_Split/' \
    >/dev/null 2>&1
cat "$work"/parts/* >/dev/null

join_tool=$(median_of "cat '$work'/parts/file.bin.[0-9]* >'$work/out/file.bin'" "$work/out")
join_ours=$(median_of \
    "$(ours "CORVANE_BENCH_PART='$work/parts/file.bin.001' CORVANE_BENCH_OUT='$work/out/file.bin'" BM_Join)" \
    "$work/out")
cmp "$work/file.bin" "$work/out/file.bin"

printf '%-6s %10s %10s %12s\n' "step" "tool s" "Corvane s" "tool/Corvane"
printf '%-6s %10s %10s %12.2f\n' "split" "$split_tool" "$split_ours" "$(ratio "$split_tool" "$split_ours")"
printf '%-6s %10s %10s %12.2f\n' "join" "$join_tool" "$join_ours" "$(ratio "$join_tool" "$join_ours")"
