#!/usr/bin/env bash
# Compares mask matching over NAMES names (default 100000) with Python's fnmatch.filter on the same names,
# composed and case-folded beforehand (the work the mask does on each name is included on Corvane's side
# only), for an extension mask, a plain word and a many-star mask; then times type-ahead over the first
# 20000 of them (every name searched once) beside a Python scan of casefold().startswith, which ignores
# neither accents nor the locale and is given only as a scale.
# Each side is timed REPEAT times (default 5) in processor time (so that other work on a busy machine does not
# count) and the median is printed, with the ratio Corvane / Python (below 1 means Corvane was faster). Needs a built tree (scripts/build.sh); the work folder is made with
# mktemp under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${NAMES:-100000}"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup ListingBench

/usr/bin/python3 - "$count" "$work/names.txt" <<'PY'
import random, sys
random.seed(7)
stems = ["report", "Photo", "caf\u00e9", "notes", "\u00c9t\u00e9", "archive", "IMG_", "Stra\u00dfe", "data", "a"]
extensions = ["jpg", "JPG", "png", "txt", "tar.gz", "md", "pdf", "Jpeg", ""]
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for index in range(int(sys.argv[1])):
        name = random.choice(stems) + "-" + str(index) + "a" * random.randint(0, 12)
        extension = random.choice(extensions)
        out.write(name + ("." + extension if extension else "") + "\n")
PY

CORVANE_BENCH_NAMES="$work/names.txt" "$program" --benchmark_repetitions="$repeat" --benchmark_format=json \
    --benchmark_out_format=json --benchmark_out="$work/result.json" >/dev/null

/usr/bin/python3 - "$work/result.json" "$work/names.txt" "$repeat" <<'PY'
import fnmatch, json, statistics, sys, time, unicodedata

result, names_file, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
runs = {}
for b in json.load(open(result))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"], []).append(b["cpu_time"] * scale[b["time_unit"]])
ours = {name: statistics.median(times) for name, times in runs.items()}

names = open(names_file, encoding="utf-8").read().splitlines()
folded = [unicodedata.normalize("NFC", n).casefold() for n in names]

def median_time(work):
    times = []
    for _ in range(repeat):
        start = time.process_time()
        work()
        times.append(time.process_time() - start)
    return statistics.median(times)

def line(label, corvane, peer):
    print("%-34s corvane %9.3f ms   python %9.3f ms   ratio %.2f" % (label, corvane * 1e3, peer * 1e3, corvane / peer))

for bench, pattern in [("BM_MatchingNamesExtension", "*.jpg"), ("BM_MatchingNamesContains", "*report*"),
                       ("BM_MatchingNamesManyStars", "*a*a*a*a*a*a*a*a*a*a*b")]:
    peer = median_time(lambda: set(fnmatch.filter(folded, pattern)))
    line(bench + " (%d names)" % len(names), ours[bench], peer)

first = folded[:20000]
first[-1] = "zz\u00e9phyr final"
peer = median_time(lambda: next(n for n in first if n.startswith("zz\u00e9")))
for bench in ["BM_FirstMatch/anywhere:0", "BM_FirstMatch/anywhere:1"]:
    line(bench + " (20000 names)", ours[bench], peer)
PY
