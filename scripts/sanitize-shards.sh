#!/usr/bin/env bash
# Runs test programs of a sanitizer build whole, each split into GoogleTest shards run side by side, one
# program after another; scripts/sanitize.sh calls it with the test servers up. A screenshot program runs
# in one shard on an X server of its own, as its CTest test does (xvfb-run -a started several times at once
# can pick the same display). A test that fails in a shard runs again alone, in a process of its own as under
# CTest: a test that forks (the crash tests) cannot have a child that starts threads under ThreadSanitizer
# once earlier tests of its process have left threads behind. Exits non-zero when a shard reported a
# sanitizer finding or ended without its summary, or a failed test failed alone too.
#
#   scripts/sanitize-shards.sh PROGRAM-FOLDER LOG-FOLDER SHARDS PROGRAM...
set -uo pipefail
programs="$1" logs="$2" shards="$3"
shift 3

# The lines of a shard's output worth reading when it failed: failed tests, sanitizer reports, a crash.
report() {
    grep -E '^\[  FAILED  \]|ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer|^SUMMARY:' \
        "$1" | sort -u | head -n 40
}

# Runs each test that failed in shard log $1 again alone, with the program's command ($2...); succeeds when
# the shard holds no report and ended with its summary, and every one of its failed tests passes alone.
rerunAlone() {
    local log="$1" test status=0 tests
    shift
    grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$log" && status=1
    grep -qE '^\[==========\] .* ran\.' "$log" || status=1
    # "[  FAILED  ] Suite.Test", "[  FAILED  ] Prefix/Suite.Test/0, where GetParam() = …" and their timed lines.
    tests="$(sed -n 's/^\[  FAILED  \] \([A-Za-z_][^ ,]*\.[^ ,]*\).*/\1/p' "$log" | sort -u)"
    [[ -n "$tests" ]] || status=1
    while read -r test; do
        [[ -n "$test" ]] || continue
        local alone="$log.${test//\//_}.log"
        if "$@" --gtest_filter="$test" > "$alone" 2>&1; then
            echo "  $test passed alone ($alone)"
        else
            echo "  $test FAILED alone too ($alone)"
            status=1
        fi
    done <<< "$tests"
    return "$status"
}

failed=0
for program in "$@"; do
    command=("$programs/$program") count="$shards"
    if [[ "$program" == *ScreenshotTests ]]; then
        command=(env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "${command[@]}") count=1
    fi
    started=$SECONDS
    pids=()
    for ((shard = 0; shard < count; ++shard)); do
        GTEST_TOTAL_SHARDS="$count" GTEST_SHARD_INDEX="$shard" "${command[@]}" \
            > "$logs/$program.$shard.log" 2>&1 &
        pids+=($!)
    done
    for shard in "${!pids[@]}"; do
        log="$logs/$program.$shard.log"
        if wait "${pids[$shard]}"; then
            echo "$program shard $shard: $(grep -E '^\[  PASSED  \]' "$log" || echo 'no summary')"
        else
            echo "$program shard $shard FAILED (exit $?, $log):"
            report "$log"
            rerunAlone "$log" "${command[@]}" || failed=1
        fi
    done
    echo "$program: $((SECONDS - started)) s"
done
exit "$failed"
