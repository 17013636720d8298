#!/usr/bin/env bash
# Compares hashing a local file of BYTES bytes (default 1 GiB, random) through the local file service with
# coreutils, side by side on a warm cache: SHA-256 against `sha256sum`, MD5 against `md5sum`, and CRC-32 for
# reference. Each side runs REPEAT times (default 3); medians and the ratio tool / Corvane are printed (above 1
# means Corvane was faster). Needs the FileDigestBench target built; the work folder is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bytes="${BYTES:-1073741824}"
repeat="${REPEAT:-3}"

source "$root/bench/compare-support.sh"
bench_setup FileDigestBench
head -c "$bytes" /dev/urandom >"$work/file.bin"
cat "$work/file.bin" >/dev/null

ours() { echo "CORVANE_BENCH_FILE='$work/file.bin' '$program' --benchmark_filter='^$1/' >/dev/null 2>&1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }

sha_tool=$(median_of "sha256sum '$work/file.bin' >/dev/null")
sha_ours=$(median_of "$(ours BM_DigestSha256)")
md5_tool=$(median_of "md5sum '$work/file.bin' >/dev/null")
md5_ours=$(median_of "$(ours BM_DigestMd5)")
crc_ours=$(median_of "$(ours BM_DigestCrc32)")

printf '%-10s %10s %10s %12s\n' "digest" "tool s" "Corvane s" "tool/Corvane"
printf '%-10s %10s %10s %12s\n' "SHA-256" "$sha_tool" "$sha_ours" "$(ratio "$sha_tool" "$sha_ours")"
printf '%-10s %10s %10s %12s\n' "MD5" "$md5_tool" "$md5_ours" "$(ratio "$md5_tool" "$md5_ours")"
printf '%-10s %10s %10s %12s\n' "CRC-32" "-" "$crc_ours" "-"
