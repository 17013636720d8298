#!/usr/bin/env bash
# Builds the tests with a sanitizer in a folder of their own and runs them with the test servers up, with
# the suppressions of tests/sanitizers/. On demand only: the README's test command does not run it.
#
#   scripts/sanitize.sh address|thread [TARGET...] [-- CTEST-ARGS...]
#
# address: AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer included) in build-asan/;
# thread: ThreadSanitizer in build-tsan/ (or $CORVANE_SANITIZE_BUILD_DIR). Without targets it builds every
# test program: each folder's of tests/ (<Folder>Tests) and its screenshot program (<Folder>ScreenshotTests)
# where it has one, the application's included; `engine` stands for those of every folder but the
# application's, a build an hour shorter.
# CORVANE_SANITIZE_JOBS (default 3) bounds the build's parallel jobs and the processes run at once.
#
# Without CTEST-ARGS each program built runs whole, one program at a time, split into that many GoogleTest
# shards run side by side: an instrumented test program takes seconds only to start, so CTest's one process
# per test would spend hours starting them. Each shard's output is kept in <folder>/sanitize-logs/; a shard
# that fails prints its failed tests and sanitizer reports. With CTEST-ARGS, CTest runs the tests it selects
# one process each, as the README's command does. A report fails the shard or test it came from: ASan and
# UBSan stop the process, ThreadSanitizer exits with status 66.
#
#   scripts/sanitize.sh address
#   scripts/sanitize.sh thread engine CorvaneTests
#   scripts/sanitize.sh thread PlatformTests -- -R UserDefaults
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitizer="${1:-}"
case "$sanitizer" in
address) option=CORVANE_ASAN folder=build-asan ;;
thread) option=CORVANE_TSAN folder=build-tsan ;;
*) echo "usage: $0 address|thread [TARGET...] [-- CTEST-ARGS...]" >&2 && exit 2 ;;
esac
shift
build="${CORVANE_SANITIZE_BUILD_DIR:-$root/$folder}"
jobs="${CORVANE_SANITIZE_JOBS:-3}"

# The test programs of tests/ (as tests/CMakeLists.txt makes them): the folders named, or every folder.
testPrograms() {
    local folder
    for folder in "$@"; do
        [[ -n "$(find "$root/tests/$folder" -name '*Tests.cpp' -print -quit)" ]] && echo "${folder}Tests"
        [[ -n "$(find "$root/tests/$folder" -name '*Screenshots.cpp' -print -quit)" ]] && echo "${folder}ScreenshotTests"
    done
    return 0
}
# The engine: every library folder with tests but the application's.
engine=()
for folder in "$root"/tests/*/; do
    folder="$(basename "$folder")"
    [[ -d "$root/$folder" && "$folder" != Corvane ]] && engine+=("$folder")
done

targets=()
while [[ $# -gt 0 && "$1" != -- ]]; do
    if [[ "$1" == engine ]]; then
        mapfile -t -O "${#targets[@]}" targets < <(testPrograms "${engine[@]}")
    else
        targets+=("$1")
    fi
    shift
done
[[ "${1:-}" == -- ]] && shift
if [[ ${#targets[@]} -eq 0 ]]; then
    mapfile -t targets < <(testPrograms "${engine[@]}" Corvane)
fi
ctestArguments=("$@")

cmake -S "$root" -B "$build" -G Ninja --log-level=WARNING -D"$option"=ON -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

supp="$root/tests/sanitizers"
# Full stacks for the leak suppressions (they name frames below our code); a leak fails the test.
export ASAN_OPTIONS="fast_unwind_on_malloc=0"
# print_suppressions: a process whose leak check matched entries of lsan.supp lists them, as under thread.
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# die_after_fork=0: a QProcess start forks the process while it has threads (a fork-like clone in this
# build, tsan.supp says why), and its child only executes the program. print_suppressions: each process ends by listing the entries it matched
# and how often, so that an entry no run needs shows.
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=1:die_after_fork=0:second_deadlock_stack=1"
TSAN_OPTIONS+=":history_size=4"
# GLib hands out its lists' nodes from per-thread caches of blocks it allocated itself, through its own
# uninstrumented locks: a node our code reads after GLib made it on our thread could have been another
# thread's before, which the sanitizer reports against our read (OpenWith::applicationsFor's list). With
# this, GLib takes every block from malloc, which the sanitizer sees. (GLib does so by itself from 2.76 on.)
if [[ "$sanitizer" == thread ]]; then export G_SLICE=always-malloc; fi
# The test servers of this checkout, kept in the sanitizer's build folder.
export CORVANE_TEST_SERVERS_DIR="${CORVANE_TEST_SERVERS_DIR:-$build/test-servers}"

if [[ ${#ctestArguments[@]} -gt 0 ]]; then
    exec "$root/scripts/with-test-servers.sh" \
        ctest --test-dir "$build" --output-on-failure --timeout 1800 -j "$jobs" "${ctestArguments[@]}"
fi
# The environment CTest gives the tests (tests/CMakeLists.txt): Qt without a display, Tesseract on one thread.
export QT_QPA_PLATFORM=offscreen OMP_THREAD_LIMIT=1
logs="$build/sanitize-logs"
mkdir -p "$logs"
exec "$root/scripts/with-test-servers.sh" "$root/scripts/sanitize-shards.sh" "$build/tests" "$logs" "$jobs" \
    "${targets[@]}"
