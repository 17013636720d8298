#!/usr/bin/env bash
# Compares a pane's long work over one tree of 24,000 files (24 folders of 25 subfolders of 40 files) with
# the standard tools on the same tree:
#   the branch view until its walk ends (20,000 files, fed to the pane in steps of 200) against
#   `find -type f | head -n 20000`;
#   the sizes of the 24 folders measured one after another against `du -sb` of the same folders.
# Each side is timed REPEAT times (default 5) in wall-clock time and the median is printed, with the ratio
# Corvane / tool (below 1 means Corvane was faster). Needs a built tree; the work folder is made with mktemp
# under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
program="$build/bench/PaneFlatBench"
repeat="${REPEAT:-5}"

if [[ ! -x "$program" ]]; then
    echo "missing $program: the build made no such benchmark program" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/tree" <<'PY'
import os, sys
for top in range(24):
    for sub in range(25):
        folder = os.path.join(sys.argv[1], f"top-{top}", f"sub-{sub}")
        os.makedirs(folder)
        for i in range(40):
            with open(os.path.join(folder, f"file-{i}.txt"), "w") as out:
                out.write("x" * (i * 10))
PY

QT_QPA_PLATFORM=offscreen CORVANE_BENCH_TREE="$work/tree" "$program" --benchmark_repetitions="$repeat" \
    --benchmark_format=json --benchmark_out_format=json --benchmark_out="$work/result.json" >/dev/null

/usr/bin/python3 - "$work/result.json" "$work/tree" "$repeat" <<'PY'
import glob, json, statistics, subprocess, sys, time

result, tree, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
runs = {}
for b in json.load(open(result))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"].split("/")[0], []).append(b["real_time"] * scale[b["time_unit"]])
ours = {name: statistics.median(times) for name, times in runs.items()}

def median_time(command):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

folders = " ".join(sorted(glob.glob(tree + "/top-*")))
for bench, label, command in [
        ("BM_BranchWalk", "find -type f | head -n 20000", f"find '{tree}' -type f | head -n 20000"),
        ("BM_FolderSizes", "du -sb (24 folders)", f"du -sb {folders}")]:
    peer = median_time(command)
    print("%-16s corvane %9.3f ms   %-28s %9.3f ms   ratio %.2f"
          % (bench, ours[bench] * 1e3, label, peer * 1e3, ours[bench] / peer))
PY
