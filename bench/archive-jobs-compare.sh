#!/usr/bin/env bash
# Compares the pack, unpack and join commands, from the files to their arrival in the destination folder,
# with the standard tools, on a warm cache:
#   packing a tree of SMALL files (default 2000, text of 1-40 KB) and one file of LARGE bytes (default 64 MiB,
#   half text, half random) against `zip -q -r -6`;
#   unpacking the tree's ZIP against `unzip -q -d`, and its tar.gz against `bsdtar -xf`;
#   joining the parts of a random file of JOIN bytes (default 256 MiB) cut by `split -b 1M` against `cat`.
# Corvane works in a working folder under $TMPDIR and moves the result in, as the commands do. Each side runs
# REPEAT times (default 3) into an emptied, synced folder; the medians and the ratio Corvane / tool are
# printed (below 1 means Corvane was faster). Needs the ArchiveJobsBench target built; the work folder is
# removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
small="${SMALL:-2000}"
large="${LARGE:-67108864}"
join_bytes="${JOIN:-268435456}"
repeat="${REPEAT:-3}"

source "$root/bench/compare-support.sh"
bench_setup ArchiveJobsBench

echo "preparing $small small files and a file of $large bytes in $work ..."
make_text_tree "$work/tree" "$small" "$large"
(cd "$work" && zip -q -r -6 "$work/tree.zip" tree && bsdtar -czf "$work/tree.tar.gz" tree)
mkdir -p "$work/parts"
head -c "$join_bytes" /dev/urandom >"$work/join.bin"
split -b 1M -d -a 3 --numeric-suffixes=1 "$work/join.bin" "$work/parts/join.bin."
rm "$work/join.bin"
cat "$work"/parts/* "$work/tree.zip" "$work/tree.tar.gz" >/dev/null
mkdir -p "$work/tmp"
sync

ours() { echo "TMPDIR='$work/tmp' CORVANE_BENCH_OUT='$work/out' $1 '$program' --benchmark_filter='^$2/' >/dev/null"; }
fresh() { median_of "$1" "$work/out"; }
ratio2() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }

pack_tool=$(fresh "cd '$work' && zip -q -r -6 '$work/out/tree.zip' tree")
pack_ours=$(fresh "$(ours "CORVANE_BENCH_TREE='$work/tree'" BM_Pack)")
unzip_tool=$(fresh "unzip -q '$work/tree.zip' -d '$work/out'")
unzip_ours=$(fresh "$(ours "CORVANE_BENCH_ARCHIVE='$work/tree.zip'" BM_Unpack)")
untar_tool=$(fresh "bsdtar -xf '$work/tree.tar.gz' -C '$work/out'")
untar_ours=$(fresh "$(ours "CORVANE_BENCH_ARCHIVE='$work/tree.tar.gz'" BM_Unpack)")
join_tool=$(fresh "cat '$work'/parts/join.bin.* >'$work/out/joined'")
join_ours=$(fresh "$(ours "CORVANE_BENCH_PART='$work/parts/join.bin.001'" BM_Join)")

printf '%-44s %9s %10s %7s\n' "case" "tool s" "Corvane s" "ratio"
printf '%-44s %9s %10s %7s\n' "pack $small files + $large bytes (zip -r -6)" "$pack_tool" "$pack_ours" "$(ratio2 "$pack_ours" "$pack_tool")"
printf '%-44s %9s %10s %7s\n' "unpack the ZIP (unzip -q -d)" "$unzip_tool" "$unzip_ours" "$(ratio2 "$unzip_ours" "$unzip_tool")"
printf '%-44s %9s %10s %7s\n' "unpack the tar.gz (bsdtar -xf)" "$untar_tool" "$untar_ours" "$(ratio2 "$untar_ours" "$untar_tool")"
printf '%-44s %9s %10s %7s\n' "join $join_bytes bytes in 1 MiB parts (cat)" "$join_tool" "$join_ours" "$(ratio2 "$join_ours" "$join_tool")"
