#!/usr/bin/env bash
# Runs one benchmark program once, as the test command's smoke test of it (CTest's Bench.Smoke.<name>): every
# benchmark for a single iteration (or the fixed count it sets itself), its output kept out of the test log
# unless something fails. Fails when the program fails or a benchmark reports an error, except the inputs
# that only its comparison script makes ("… is not set"): those benchmarks are named as skipped. Where the
# common inputs are unset, tiny ones stand in for them.
#
#   bench/smoke-run.sh PROGRAM [ARGUMENTS...]   ARGUMENTS go to the program (a --benchmark_filter, say)
set -euo pipefail
program="$1"
shift
scratch="$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-smoke-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Tiny inputs in place of the large ones the comparison scripts make: a flat folder of three small files.
mkdir "$scratch/tree" "$scratch/target"
for name in alpha beta gamma; do
    printf '%s line with a needle\nand another\n' "$name" >"$scratch/tree/$name.txt"
done
seq -f 'line %g of a file that fills more than one of the viewer'"'"'s windows' 1 20000 >"$scratch/file.txt"
echo "and a needle at its end" >>"$scratch/file.txt"
export CORVANE_BENCH_FOLDER="${CORVANE_BENCH_FOLDER:-$scratch/tree}"
export CORVANE_BENCH_TREE="${CORVANE_BENCH_TREE:-$scratch/tree}"
export CORVANE_BENCH_FILE="${CORVANE_BENCH_FILE:-$scratch/file.txt}"
export CORVANE_BENCH_TERMINAL_FILE="${CORVANE_BENCH_TERMINAL_FILE:-$(dirname "$0")/../tests/fixtures/terminal/bash-session.bin}"
export CORVANE_BENCH_LEFT="${CORVANE_BENCH_LEFT:-$scratch/tree/alpha.txt}"
export CORVANE_BENCH_RIGHT="${CORVANE_BENCH_RIGHT:-$scratch/tree/beta.txt}"
export CORVANE_BENCH_TERM="${CORVANE_BENCH_TERM:-needle}"
export CORVANE_BENCH_LOCAL_TARGET="${CORVANE_BENCH_LOCAL_TARGET:-$scratch/target}"
export TMPDIR="$scratch"

if ! "$program" --benchmark_min_time=0 --benchmark_repetitions=1 --benchmark_out_format=json \
    --benchmark_out="$scratch/result.json" "$@" >"$scratch/output" 2>&1; then
    cat "$scratch/output" >&2
    echo "smoke-run: $program failed" >&2
    exit 1
fi
/usr/bin/python3 - "$scratch/result.json" <<'PY'
import json, sys
failed = 0
for benchmark in json.load(open(sys.argv[1]))["benchmarks"]:
    if not benchmark.get("error_occurred"):
        print(benchmark["name"] + ": ran")
        continue
    message = benchmark.get("error_message", "")
    if any(words in message for words in ("not set", "must be set", "are needed", "no test sshd")) or \
            message.startswith("set CORVANE_"):
        print(benchmark["name"] + ": skipped, " + message)
        continue
    print(benchmark["name"] + ": " + message, file=sys.stderr)
    failed += 1
sys.exit(1 if failed else 0)
PY
