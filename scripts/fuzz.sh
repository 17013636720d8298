#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the sanitizers in build-fuzz/, and runs each one briefly
# on a copy of its seed corpus. Any crash, leak or allocation over the limit fails the run.
# CORVANE_FUZZ_SECONDS sets the time per target (default 15).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${CORVANE_FUZZ_SECONDS:-15}"

shopt -s nullglob
targets=("$root"/fuzz/*Fuzzer.cpp)
if ((${#targets[@]} == 0)); then
    exit 0
fi

CXX=clang++ cmake -S "$root" -B "$build" -G Ninja --log-level=WARNING \
    -DCORVANE_BUILD_FUZZERS=ON -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF -DBUILD_SHARED_LIBS=OFF
cmake --build "$build" -j "$(nproc)" --target corvane_fuzzers

for source in "${targets[@]}"; do
    name="$(basename "$source" .cpp)"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    if [[ -d "$root/fuzz/corpus/$name" ]]; then
        cp -r "$root/fuzz/corpus/$name/." "$work/"
    fi
    echo "fuzz: $name for ${seconds}s"
    "$build/fuzz/$name" "$work" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -print_final_stats=0 2> "$work.log" || {
        tail -n 60 "$work.log" >&2
        echo "fuzz: $name failed" >&2
        exit 1
    }
    rm -rf "$work" "$work.log"
    trap - EXIT
done
