#!/usr/bin/env bash
# Compares the ZIP extractor and writer with Info-ZIP `unzip` and `zip`, side by side on a warm cache:
#   a ~1 GiB archive of SMALL small files (default 20000, text of 1-40 KB) and one large file, against
#   `unzip -q -d`, and
#   an archive of the large file alone (LARGE bytes, default 600 MiB, half text, half random), against
#   `unzip -p` into a file, and
#   packing the same tree, against `zip -q -6 -r`, and
#   reading one 100 MiB entry of the tree's archive through the archive file service, against `unzip -p`.
# Each side runs REPEAT times (default 3); the medians and the ratio Corvane / unzip are printed (below 1
# means Corvane was faster). Needs a built tree; the work folder is made under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
small="${SMALL:-20000}"
large="${LARGE:-629145600}"
repeat="${REPEAT:-3}"

source "$root/bench/compare-support.sh"
bench_setup ZipBench

echo "preparing $small small files and a large file of $large bytes in $work ..."
make_text_tree "$work/tree" "$small" "$large" entry100
(cd "$work/tree" && zip -q -r "$work/tree.zip" .)
(cd "$work/tree" && zip -q "$work/large.zip" large.bin)
ls -l "$work/tree.zip" "$work/large.zip"
sync

source "$root/bench/compare-support.sh"
fresh_median() { median_of "$1" "$work/out"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
ours() { echo "CORVANE_BENCH_ZIP='$1' CORVANE_BENCH_OUT='$work/out' '$program' --benchmark_filter='^BM_ZipExtract/' >/dev/null"; }
ours_read() { echo "CORVANE_BENCH_ZIP='$work/tree.zip' CORVANE_BENCH_ENTRY=entry100.bin '$program' --benchmark_filter='^BM_ArchiveRead/' >/dev/null"; }
ours_pack() { echo "CORVANE_BENCH_TREE='$work/tree' CORVANE_BENCH_OUT='$work/out' '$program' --benchmark_filter='^BM_ZipWrite/' >/dev/null"; }

tree_unzip=$(fresh_median "unzip -q '$work/tree.zip' -d '$work/out/tree'")
tree_ours=$(fresh_median "$(ours "$work/tree.zip")")
large_unzip=$(fresh_median "unzip -p '$work/large.zip' > '$work/out/large.bin'")
large_ours=$(fresh_median "$(ours "$work/large.zip")")
read_unzip=$(fresh_median "unzip -p '$work/tree.zip' entry100.bin > /dev/null")
read_ours=$(fresh_median "$(ours_read)")
pack_zip=$(fresh_median "cd '$work' && zip -q -6 -r '$work/out/packed.zip' tree")
pack_ours=$(fresh_median "$(ours_pack)")

printf '%-40s %10s %10s %8s\n' "case" "Info-ZIP s" "Corvane s" "ratio"
printf '%-40s %10s %10s %8s\n' "tree ($small small files + large)" "$tree_unzip" "$tree_ours" "$(ratio "$tree_ours" "$tree_unzip")"
printf '%-40s %10s %10s %8s\n' "one large entry (unzip -p)" "$large_unzip" "$large_ours" "$(ratio "$large_ours" "$large_unzip")"
printf '%-40s %10s %10s %8s\n' "one 100 MiB entry via openReader (unzip -p)" "$read_unzip" "$read_ours" "$(ratio "$read_ours" "$read_unzip")"
printf '%-40s %10s %10s %8s\n' "pack the tree (zip -q -6 -r)" "$pack_zip" "$pack_ours" "$(ratio "$pack_ours" "$pack_zip")"
