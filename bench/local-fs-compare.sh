#!/usr/bin/env bash
# Compares the local file service with the standard tools, side by side:
#   listing a folder of ENTRIES entries (default 100000) with `ls -f`, and
#   copying a file of BYTES bytes (default 1 GiB) through the local reader and writer with `cp` + `sync`.
# Each side is timed REPEAT times (default 5) on a warm cache and the median is printed, with the ratio
# Corvane / tool (below 1 means Corvane was faster). Needs a built tree (scripts/build.sh); the work folder is
# made with mktemp under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
program="$build/bench/LocalFSBench"
entries="${ENTRIES:-100000}"
bytes="${BYTES:-1073741824}"
repeat="${REPEAT:-5}"

if [[ ! -x "$program" ]]; then
    echo "missing $program: build first (scripts/build.sh)" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "preparing $entries entries and a file of $bytes bytes in $work ..."
mkdir "$work/list"
(cd "$work/list" && seq -f 'entry-%06g' 1 "$entries" | xargs touch)
head -c "$bytes" /dev/urandom >"$work/source.bin"
sync

now_ns() { date +%s%N; }

# Median wall time in seconds of REPEAT runs of a shell command.
median_of() {
    local times=() start end
    for _ in $(seq "$repeat"); do
        start=$(now_ns)
        bash -c "$1"
        end=$(now_ns)
        times+=("$(((end - start)))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.6f\n", t[int((NR + 1) / 2)] / 1e9 }'
}

# Median real time in seconds of one benchmark of the program, REPEAT repetitions of one iteration each.
median_of_benchmark() {
    "$program" --benchmark_filter="^$1/" --benchmark_repetitions="$repeat" --benchmark_format=json \
        --benchmark_out_format=json --benchmark_out="$work/result.json" >/dev/null
    /usr/bin/python3 - "$work/result.json" <<'PY'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
print("%.6f" % statistics.median(b["real_time"] * scale[b["time_unit"]] for b in runs))
PY
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

export CORVANE_BENCH_FOLDER="$work/list" CORVANE_BENCH_FILE="$work/source.bin"
ls_time=$(median_of "ls -f '$work/list' >/dev/null")
list_time=$(median_of_benchmark BM_LocalListing)
cp_time=$(median_of "cp '$work/source.bin' '$work/copy.bin' && sync && rm -f '$work/copy.bin'")
copy_time=$(median_of_benchmark BM_LocalCopy)

printf '\n%-28s %-26s %-30s %s\n' "operation" "standard tool" "Corvane" "ratio Corvane/tool"
printf '%-28s %-26s %-30s %.2f\n' "list $entries entries" "ls -f: ${ls_time} s" \
    "listDirectory: ${list_time} s" "$(ratio "$list_time" "$ls_time")"
printf '%-28s %-26s %-30s %.2f\n' "copy $bytes bytes" "cp + sync: ${cp_time} s" \
    "reader + writer: ${copy_time} s" "$(ratio "$copy_time" "$cp_time")"
