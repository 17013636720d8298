#!/usr/bin/env bash
# Runs test programs of a sanitizer build whole, each split into GoogleTest shards run side by side, one
# program after another; scripts/sanitize.sh calls it with the test servers up. A screenshot program runs
# in one shard on an X server of its own, as its CTest test does (xvfb-run -a started several times at once
# can pick the same display). Exits non-zero when any shard failed.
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
            failed=1
        fi
    done
    echo "$program: $((SECONDS - started)) s"
done
exit "$failed"
