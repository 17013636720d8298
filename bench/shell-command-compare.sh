#!/usr/bin/env bash
# Streams 100 MB of output (`cat` of a file) through the shell command runner alone (build/bench/ShellCommandBench,
# reading every chunk as the command line's model does), through the command line as the application shows it
# (build/bench/CommandLineBench: the model and its view, offscreen) and through `zsh -c 'cat f' > /dev/null`,
# and prints the times and their ratios to zsh (above 1: slower than zsh).
#
#   bench/shell-command-compare.sh        needs a build (scripts/build.sh) and /bin/zsh
#
# CORVANE_BENCH_ROUNDS (default 5) rounds run both in turn; the median of each is reported.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
program="$build/bench/ShellCommandBench"
command_line="$build/bench/CommandLineBench"
rounds="${CORVANE_BENCH_ROUNDS:-5}"
for built in "$program" "$command_line"; do
    [[ -x "$built" ]] || { echo "shell-command-compare: the build made no $built" >&2; exit 1; }
done
[[ -x /bin/zsh ]] || { echo "shell-command-compare: /bin/zsh is missing" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-shell-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -c 'import sys; sys.stdout.write("a line of output as a command prints it, 64 bytes long ......\n" * 1562500)' >"$work/output.txt"

runner=()
view=()
zsh_cat=()
seconds_of_benchmark() {
    CORVANE_BENCH_FILE="$work/output.txt" "$@" --benchmark_format=json 2>/dev/null |
        /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"] / 1000)'
}
for ((round = 1; round <= rounds; round++)); do
    runner+=("$(seconds_of_benchmark "$program")")
    view+=("$(seconds_of_benchmark "$command_line" --benchmark_filter=BM_CommandLineCat)")
    start=$(date +%s%N)
    /bin/zsh -c "cat '$work/output.txt'" >/dev/null
    end=$(date +%s%N)
    zsh_cat+=("$(awk -v ns="$((end - start))" 'BEGIN { printf "%.4f\n", ns / 1e9 }')")
done

/usr/bin/python3 - "${runner[*]}" "${view[*]}" "${zsh_cat[*]}" <<'PY'
import statistics, sys
runner, view, zsh = (statistics.median(float(v) for v in times.split()) for times in sys.argv[1:4])
print("100 MB of output, median of %d rounds" % len(sys.argv[1].split()))
print("  ShellCommand (zsh -l -c cat, read to the end) %8.3f s %8.1f MB/s" % (runner, 100 / runner))
print("  command line (model and offscreen view)        %8.3f s %8.1f MB/s" % (view, 100 / view))
print("  zsh -c 'cat f' > /dev/null                     %8.3f s %8.1f MB/s" % (zsh, 100 / zsh))
print("  ratio runner / zsh %.2f, command line / zsh %.2f" % (runner / zsh, view / zsh))
PY
