#!/usr/bin/env bash
# Configures and builds Corvane in build/ (or $CORVANE_BUILD_DIR): the application, the tests, the benchmark
# programs and the fuzz targets' seed replays. Extra arguments go to the CMake configure step.
#   scripts/build.sh bench [ARGS...]   builds only the benchmark programs (build/bench/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
target=all
if [[ "${1:-}" == bench ]]; then
    target=benchmarks
    shift
fi

cmake -S "$root" -B "$build" -G Ninja --log-level=WARNING "$@"
cmake --build "$build" -j "$(nproc)" --target "$target"
