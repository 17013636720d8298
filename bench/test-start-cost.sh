#!/usr/bin/env bash
# What the test command spends starting its test programs: CTest runs each group of a program's tests (a
# GoogleTest suite or a chunk of one, cmake/CorvaneTestGroups.cmake) in a process of its own, so one start of
# a program (its libraries loaded, every test registered, the rows of its parameterized tests made) is paid
# once for each group. For each program of a build: the processor time of one start that runs no test (the
# median of CORVANE_BENCH_ROUNDS, default 5), its number of tests and of groups, and the starts' cost.
#
#   bench/test-start-cost.sh [BUILD]     BUILD defaults to build/ (scripts/build.sh makes it)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
rounds="${CORVANE_BENCH_ROUNDS:-5}"

# The median user + system seconds of `rounds` starts of the program $1.
start_seconds() {
    local times
    times="$(mktemp)"
    for ((round = 0; round < rounds; round++)); do
        /usr/bin/time -a -o "$times" -f '%U %S' "$1" --gtest_filter=-* >/dev/null 2>&1
    done
    awk '{ print $1 + $2 }' "$times" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
    rm -f "$times"
}

total=0
printf '%-28s %10s %7s %7s %12s\n' program 'start CPU-s' tests groups 'CPU-minutes'
for program in "$build"/tests/*Tests; do
    [[ -x "$program" ]] || continue
    tests="$("$program" --gtest_list_tests | grep -c '^  ')"
    # A program without groups (the screenshot programs) runs whole, in one process.
    groups="$(grep -c '^add_test(' "${program}_groups.cmake" 2>/dev/null || echo 1)"
    seconds="$(start_seconds "$program")"
    minutes="$(awk -v s="$seconds" -v n="$groups" 'BEGIN { printf "%.1f", s * n / 60 }')"
    total="$(awk -v a="$total" -v b="$minutes" 'BEGIN { print a + b }')"
    printf '%-28s %10s %7s %7s %12s\n' "$(basename "$program")" "$seconds" "$tests" "$groups" "$minutes"
done
printf '%-28s %10s %7s %7s %12s\n' all '' '' '' "$total"
