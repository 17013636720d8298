#!/usr/bin/env bash
# Configures and builds Corvane in build/ (extra arguments go to the CMake configure step).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"

cmake -S "$root" -B "$build" -G Ninja --log-level=WARNING "$@"
cmake --build "$build" -j "$(nproc)"
