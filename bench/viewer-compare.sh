#!/usr/bin/env bash
# Compares the viewer on a large file with the standard tools, on a sparse file of BYTES bytes (default 4 GiB)
# that holds a term 300 KiB before its end, on a warm cache (the tools run as processes, so their times
# include a start of bash and of the tool):
#   open and End: the viewer opens the file and shows its last 256 KiB window, against `tail -c 262144`;
#   find:         the viewer finds the term from the file's start, against `grep -obaF` (both read the file
#                 up to the term; grep reads on to the end).
# Each side runs REPEAT times (default 3); the medians and the ratio tool / Corvane are printed (above 1 means
# Corvane was faster), with the viewer's resident memory: its baseline and its peak over the runs, in KiB.
# Needs the ViewerBench target built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bytes="${BYTES:-4294967296}"
repeat="${REPEAT:-3}"
term="needle-7f3a"

source "$root/bench/compare-support.sh"
bench_setup ViewerBench

# Holes but for a line feed ending every MiB (without them grep would hold the whole file as one line) and the
# term.
file="$work/large.bin"
/usr/bin/python3 - "$file" "$bytes" "$term" <<'PY'
import sys
path, size, term = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
with open(path, "wb") as f:
    f.truncate(size)
    for end in range(1 << 20, size, 1 << 20):
        f.seek(end - 1)
        f.write(b"\n")
    f.seek(size - 300 * 1024)
    f.write(term)
PY
export CORVANE_BENCH_FILE="$file" CORVANE_BENCH_TERM="$term"

mib=$((bytes / 1048576))
tail_s=$(median_of "tail -c 262144 '$file' >/dev/null")
tail_cpu=$(cpu_per_gib "$(last_cpu)" "$mib")
grep_hit=$(grep -obaF -- "$term" "$file" | cut -d: -f1)
grep_s=$(median_of "grep -obaF -- '$term' '$file' >/dev/null")
grep_cpu=$(cpu_per_gib "$(last_cpu)" "$mib")
{ read -r end_s; read -r end_offset; read -r end_base; read -r end_peak; } < <(
    median_of_benchmark "$program" BM_ViewerOpenAndEnd offset baseline_kib peak_kib)
end_cpu=$(cpu_per_gib "$(last_cpu)" "$mib")
{ read -r find_s; read -r find_hit; read -r find_base; read -r find_peak; } < <(
    median_of_benchmark "$program" BM_ViewerFind hit baseline_kib peak_kib)
find_cpu=$(cpu_per_gib "$(last_cpu)" "$mib")

# CPU-s/GiB: processor seconds (user + system) per GiB of the file; the benchmark program's include its
# start.
printf '%-30s %10s %12s %14s %14s %14s\n' "$mib MiB sparse" "seconds" "CPU-s/GiB" "at" "baseline KiB" "peak KiB"
printf '%-30s %10s %12s %14s\n' "tail -c 262144" "$tail_s" "$tail_cpu" "$((bytes - 262144))"
printf '%-30s %10s %12s %14s %14s %14s\n' "Corvane open and End" "$end_s" "$end_cpu" "$end_offset" "$end_base" \
    "$end_peak"
printf '%-30s %10s %12s %14s\n' "grep -obaF" "$grep_s" "$grep_cpu" "$grep_hit"
printf '%-30s %10s %12s %14s %14s %14s\n' "Corvane find" "$find_s" "$find_cpu" "$find_hit" "$find_base" \
    "$find_peak"
echo "load average at the end (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'tail / Corvane: %s   grep / Corvane: %s\n' "$(ratio "$tail_s" "$end_s")" "$(ratio "$grep_s" "$find_s")"
