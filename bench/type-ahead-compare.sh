#!/usr/bin/env bash
# Compares the pane's type-ahead over NAMES entries (default 100000) with `grep -i -m1` over the same names in
# a file: the time per keystroke of typing "zeitplan4999" from the first entry (the name lies at the end of the
# list) and of typing "qqqqqq" (no name starts with it, so every keystroke fails after the whole list),
# against one `grep -i -m1` for the same start of a name (one process per search, as a keystroke is one
# search). Each side runs REPEAT times (default 5); medians and the ratio Corvane / grep are printed (below 1
# means Corvane was faster). Needs the TypeAheadBench target built; the work folder is made with mktemp
# under $TMPDIR and removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${NAMES:-100000}"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup TypeAheadBench

/usr/bin/python3 - "$count" >"$work/names" <<'PY'
import random, sys
random.seed(100000)
stems = ["Report", "photo", "IMG_", "notes", "Backup", "draft", "build", "Zeitplan", "r\u00e9sum\u00e9"]
extensions = [".txt", ".JPG", ".pdf", ".tar.gz", "", ".md"]
for i in range(int(sys.argv[1]) - 1):
    print(f"{random.choice(stems)}{random.randrange(4999)}-{i}{random.choice(extensions)}")
print("Zeitplan4999-last.txt")
PY
echo "preparing $count entries in $work/list ..."
mkdir "$work/list"
(cd "$work/list" && xargs -d '\n' touch <"$work/names")

QT_QPA_PLATFORM=offscreen CORVANE_BENCH_FOLDER="$work/list" "$program" --benchmark_repetitions="$repeat" \
    --benchmark_format=json --benchmark_out_format=json --benchmark_out="$work/result.json" >/dev/null
per_keystroke() {
    /usr/bin/python3 - "$work/result.json" "$1" <<'PY'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_type") == "iteration" and b["name"].split("/")[0] == sys.argv[2]]
print("%.6f" % statistics.median(b["seconds_per_keystroke"] for b in runs))
PY
}
far_time=$(per_keystroke BM_TypeAheadFindsAFarName)
none_time=$(per_keystroke BM_TypeAheadFindsNothing)
grep_far=$(median_of "LC_ALL=C.UTF-8 grep -i -m1 '^zeitplan4999' '$work/names' >/dev/null")
grep_none=$(median_of "LC_ALL=C.UTF-8 grep -i -m1 '^qqqqqq' '$work/names' >/dev/null || true")

printf '\n%-44s %-14s %-14s %s\n' "$count names" "s/keystroke" "grep -i -m1 s" "ratio"
printf '%-44s %-14s %-14s %.3f\n' "typing \"zeitplan4999\" (found at the end)" "$far_time" "$grep_far" \
    "$(ratio "$far_time" "$grep_far")"
printf '%-44s %-14s %-14s %.3f\n' "typing \"qqqqqq\" (nothing found)" "$none_time" "$grep_none" \
    "$(ratio "$none_time" "$grep_none")"
