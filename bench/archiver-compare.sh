#!/usr/bin/env bash
# Compares unpacking through the system archiver (ExternalArchive::unpack: listings, checks, the once-a-second
# walk of the destination and the walk afterwards) with plain `bsdtar -xf`, on a warm cache, over a tar.gz of
# FILES small files (default 100000, 1-4 KB of text each, 500 to a folder). Each side runs REPEAT times
# (default 3); the medians and the ratio Corvane / bsdtar are printed. Needs a built tree; the work folder is
# made under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${FILES:-100000}"
repeat="${REPEAT:-3}"
source "$root/bench/compare-support.sh"
bench_setup ExternalArchiveBench

echo "preparing $files small files in $work ..."
/usr/bin/python3 - "$work/tree" "$files" <<'PY'
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
random.seed(73)
words = "alpha beta gamma delta epsilon report invoice summary 2024 total".split()
for i in range(files):
    folder = os.path.join(root, "folder %03d" % (i // 500))
    os.makedirs(folder, exist_ok=True)
    size = random.randint(1024, 4096)
    line = " ".join(random.choice(words) for _ in range(12)) + "\n"
    with open(os.path.join(folder, "file %06d.txt" % i), "w") as f:
        f.write((line * (size // len(line) + 1))[:size])
PY
bsdtar -czf "$work/tree.tar.gz" -C "$work/tree" .
rm -rf "$work/tree"
ls -l "$work/tree.tar.gz"
sync

plain=$(median_of "bsdtar -xf '$work/tree.tar.gz' -C '$work/out'" "$work/out")
checked=$(median_of "CORVANE_BENCH_ARCHIVE='$work/tree.tar.gz' CORVANE_BENCH_OUT='$work/out' '$program' \
--benchmark_filter='^BM_ExternalUnpack/' >/dev/null" "$work/out")

printf '%-40s %10s %10s %8s\n' "case" "bsdtar s" "Corvane s" "ratio"
printf '%-40s %10s %10s %8s\n' "unpack $files small files (tar.gz)" "$plain" "$checked" "$(ratio "$checked" "$plain")"
