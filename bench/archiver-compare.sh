#!/usr/bin/env bash
# Compares unpacking through the system archiver (ExternalArchive::unpack: listings, checks, the once-a-second
# walk of the destination and the walk afterwards) with plain `bsdtar -xf`, on a warm cache, over a tar.gz of
# FILES small files (default 100000, 1-4 KB of text each, 500 to a folder). Each side runs REPEAT times
# (default 3); the medians and the ratio Corvane / bsdtar are printed. Needs a built tree; the work folder is
# made under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
program="$build/bench/ExternalArchiveBench"
files="${FILES:-100000}"
repeat="${REPEAT:-3}"

if [[ ! -x "$program" ]]; then
    echo "missing $program: build the ExternalArchiveBench target first" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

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

source "$root/bench/compare-support.sh"
# Times only the command: the output folder is emptied and synced before each run, untimed.
median_of() {
    local times=() start end
    for _ in $(seq "$repeat"); do
        rm -rf "$work/out" && mkdir "$work/out" && sync
        start=$(now_ns)
        bash -c "$1"
        end=$(now_ns)
        times+=("$((end - start))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f\n", t[int((NR + 1) / 2)] / 1e9 }'
}
plain=$(median_of "bsdtar -xf '$work/tree.tar.gz' -C '$work/out'")
checked=$(median_of "CORVANE_BENCH_ARCHIVE='$work/tree.tar.gz' CORVANE_BENCH_OUT='$work/out' '$program' \
--benchmark_filter='^BM_ExternalUnpack/' >/dev/null")

printf '%-40s %10s %10s %8s\n' "case" "bsdtar s" "Corvane s" "ratio"
printf '%-40s %10s %10s %8s\n' "unpack $files small files (tar.gz)" "$plain" "$checked" "$(ratio "$checked" "$plain")"
