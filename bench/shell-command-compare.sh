#!/usr/bin/env bash
# Streams 100 MB of output (`cat` of a file) through the shell command runner (build/bench/ShellCommandBench,
# reading every chunk as the command line's model does) and through `zsh -c 'cat f' > /dev/null`, and prints
# both times and their ratio (above 1: the runner is slower).
#
#   bench/shell-command-compare.sh        needs a build (scripts/build.sh) and /bin/zsh
#
# CORVANE_BENCH_ROUNDS (default 5) rounds run both in turn; the median of each is reported.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
program="$build/bench/ShellCommandBench"
rounds="${CORVANE_BENCH_ROUNDS:-5}"
[[ -x "$program" ]] || { echo "shell-command-compare: build first ($program is missing)" >&2; exit 1; }
[[ -x /bin/zsh ]] || { echo "shell-command-compare: /bin/zsh is missing" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-shell-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -c 'import sys; sys.stdout.write("a line of output as a command prints it, 64 bytes long ......\n" * 1562500)' >"$work/output.txt"

runner=()
zsh_cat=()
for ((round = 1; round <= rounds; round++)); do
    runner+=("$(CORVANE_BENCH_FILE="$work/output.txt" "$program" --benchmark_format=json |
        /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"] / 1000)')")
    start=$(date +%s%N)
    /bin/zsh -c "cat '$work/output.txt'" >/dev/null
    end=$(date +%s%N)
    zsh_cat+=("$(awk -v ns="$((end - start))" 'BEGIN { printf "%.4f\n", ns / 1e9 }')")
done

/usr/bin/python3 - "${runner[*]}" "${zsh_cat[*]}" <<'PY'
import statistics, sys
runner = statistics.median(float(v) for v in sys.argv[1].split())
zsh = statistics.median(float(v) for v in sys.argv[2].split())
print("100 MB of output, median of %d rounds" % len(sys.argv[1].split()))
print("  ShellCommand (zsh -l -c cat, read to the end) %8.3f s %8.1f MB/s" % (runner, 100 / runner))
print("  zsh -c 'cat f' > /dev/null                     %8.3f s %8.1f MB/s" % (zsh, 100 / zsh))
print("  ratio %.2f" % (runner / zsh))
PY
