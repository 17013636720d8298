#!/usr/bin/env bash
# Compares searching a tree of text files (BYTES bytes in all, default 1 GiB, in 16 MiB files) for a term with
# case ignored: the content search through the local file service against `grep -rlF -i`, side by side on a
# warm cache. A few files hold the term in mixed case near their end; the rest do not hold it, so both read
# nearly everything. TEXT=mixed (the default) puts a word with letters beyond ASCII on most lines, TEXT=ascii
# none, which the search compares without the collation search. Each side runs REPEAT times (default 3); the
# medians, the files each found and the ratio grep / Corvane are printed (above 1 means Corvane was faster).
# Needs the ContentSearchBench target built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bytes="${BYTES:-1073741824}"
repeat="${REPEAT:-3}"
text="${TEXT:-mixed}"
term="needle"

source "$root/bench/compare-support.sh"
bench_setup ContentSearchBench

# One 16 MiB block of words that never spell the term, copied into as many files as the size asks.
/usr/bin/python3 - "$work/block.txt" "$text" <<'PY'
import random, sys
random.seed(7)
words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliett",
         "kilo", "lima", "mike", "oscar", "papa", "quebec", "romeo", "sierra", "tango", "uniform", "victor",
         "whiskey", "xray", "yankee", "zulu"]
if sys.argv[2] != "ascii":
    words += ["Grüße", "naïve", "café"]
out, size = [], 0
while size < 16 * 1024 * 1024:
    line = " ".join(random.choice(words) for _ in range(12)) + "\n"
    out.append(line)
    size += len(line.encode())
open(sys.argv[1], "w", encoding="utf-8").write("".join(out))
PY
files=$(( (bytes + 16777215) / 16777216 ))
mkdir -p "$work/tree"
for index in $(seq "$files"); do
    folder="$work/tree/part$((index % 8))"
    mkdir -p "$folder"
    cp "$work/block.txt" "$folder/file$index.txt"
    if (( index % 16 == 0 )); then printf 'the NeEdLe is here\n' >>"$folder/file$index.txt"; fi
done
rm "$work/block.txt"
cat "$work"/tree/*/* >/dev/null

grep_files=$({ grep -rlF -i -- "$term" "$work/tree" || true; } | wc -l)
grep_s=$(median_of "grep -rlF -i -- '$term' '$work/tree' >/dev/null || true")
export CORVANE_BENCH_FOLDER="$work/tree" CORVANE_BENCH_TERM="$term"
{ read -r ours_s; read -r ours_files; } < <(median_of_benchmark "$program" BM_ContentSearchTree matched)

printf '%-22s %10s %8s\n' "$files files, $text" "seconds" "matched"
printf '%-22s %10s %8s\n' "grep -rlF -i" "$grep_s" "$grep_files"
printf '%-22s %10s %8s\n' "Corvane" "$ours_s" "$ours_files"
printf 'grep / Corvane: %s\n' "$(ratio "$grep_s" "$ours_s")"
